% DSYMKORVANEINIT  Default options for symmetric indefinite matrices.
%
%   options = DSYMkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   sparse symmetric indefinite matrix A (only the order of A is used) and
%   returns the struct with the same fields in the same order; fields with
%   other names pass through unchanged. Pass struct() to get all defaults.
%
%   Inputs:   A        square matrix (sparse or full)
%             options  struct (may be empty of fields)
%   Output:   options  the struct with defaults filled in
%
%   The symmetric indefinite defaults differ from the SPD ones in:
%     matching             1 (symmetric matching with 1x1/2x2 blocks before AMD)
%     solver               "sqmr" with nrestart 30
%     contraction          0.5
%     decoupleconstraints  1, coarsereduce 1
%   The other defaults: droptol 0.01, droptolS 0.001, condest 5,
%   restol sqrt(eps), elbow 10, lfil = lfilS = n+1,
%   maxit min(floor(1.1 n + 10), 500), ordering "amd", amg "ilu".
%
%   Example:
%     A = gallery('poisson', 20); A = A - 2*speye(size(A));
%     options = DSYMkorvaneinit(A, struct());
%
%   See also DGNLkorvaneinit, DSPDkorvaneinit.
