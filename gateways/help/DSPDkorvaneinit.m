% DSPDKORVANEINIT  Default options for the SPD multilevel preconditioner.
%
%   options = DSPDkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   sparse symmetric positive definite matrix A (only the order of A is
%   used) and returns a 1 x 1 struct with the same fields in the same order.
%
%   Only the fields that OPTIONS has are filled; their values are not read
%   as options. The class of a field decides: a text field named after a
%   text option gets the default text, a numeric field named after a
%   numeric option a 0 array of its class and size whose first element is
%   the default; every other text field keeps its text (as one row) and
%   every other numeric field its first element (the rest becomes 0).
%   struct() gives a struct without fields; to obtain every default pass a
%   struct with all option names:
%     elbow lfilS lfil maxit droptolS droptolc droptol condest restol
%     npresmoothing npostmoothing ncoarse matching nrestart damping
%     contraction mixedprecision coarsereduce decoupleconstraints  (numeric)
%     amg presmoother postsmoother typecoarse typetv FCpart solver ordering
%                                                                   (text)
%
%   Inputs:   A        square numeric matrix (sparse or full)
%             options  struct (element 1 is read)
%   Output:   options  the struct with defaults filled in
%
%   Fields most often changed afterwards:
%     droptol   drop tolerance of the factors (default 0.01)
%     droptolS  drop tolerance of the Schur complements (default 0.001)
%     condest   bound on the norm of the inverse factors (default 5)
%     restol    tolerance of the solver's stopping test (default sqrt(eps))
%     maxit     iteration limit of the solver
%     solver    "cg" (default), "fcg", "gmres", "fgmres", "bcg", "sbcg", "sqmr"
%     ordering  "amd" (default), "metisn", "metise", "rcm", "amf", "mmd",
%               "none", "pp"
%
%   Example:
%     A = gallery('poisson', 100);
%     options = DSPDkorvaneinit(A, struct('droptol', [], 'condest', [], 'solver', ''));
%     % now droptol 0.01, condest 5, solver 'cg': the defaults
%     options.droptol = 1e-3;     % then a change
%
%   See also DSPDkorvanefactor, DSPDkorvanesolver, DSPDkorvanesol, DSPDkorvanedelete.
