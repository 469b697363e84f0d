% DSPDKORVANEINIT  Default options for the SPD multilevel preconditioner.
%
%   options = DSPDkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   sparse symmetric positive definite matrix A (only the order of A is
%   used) and returns the struct with the same fields in the same order;
%   fields with other names pass through unchanged. Pass struct() to get
%   all defaults.
%
%   Inputs:   A        square matrix (sparse or full)
%             options  struct (may be empty of fields)
%   Output:   options  the struct with defaults filled in
%
%   Fields most often changed afterwards:
%     droptol   drop tolerance of the factors (default 0.01)
%     droptolS  drop tolerance of the Schur complements (default 0.001)
%     condest   bound on the norm of the inverse factors (default 5)
%     restol    relative residual of the solver (default sqrt(eps))
%     maxit     iteration limit of the solver
%     solver    "cg" (default), "fcg", "gmres", "fgmres", "bcg", "sbcg", "sqmr"
%     ordering  "amd" (default), "none", "pp"
%
%   Example:
%     A = gallery('poisson', 100);
%     options = DSPDkorvaneinit(A, struct());
%     options.droptol = 1e-3;
%
%   See also DSPDkorvanefactor, DSPDkorvanesolver, DSPDkorvanesol, DSPDkorvanedelete.
