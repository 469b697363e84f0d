% DGNLKORVANEINIT  Default options for general (unsymmetric) matrices.
%
%   options = DGNLkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   general sparse matrix A (only the order of A is used) and returns the
%   struct with the same fields in the same order; fields with other names
%   pass through unchanged. Pass struct() to get all defaults.
%
%   Inputs:   A        square matrix (sparse or full)
%             options  struct (may be empty of fields)
%   Output:   options  the struct with defaults filled in
%
%   The general defaults differ from the SPD ones in:
%     matching      1 (maximum-product matching with scaling before AMD)
%     solver        "gmres" with nrestart 30
%     contraction   0.5
%     coarsereduce 1, decoupleconstraints 0
%   The other defaults: droptol 0.01, droptolS 0.001, condest 5,
%   restol sqrt(eps), elbow 10, lfil = lfilS = n+1,
%   maxit min(floor(1.1 n + 10), 500), ordering "amd", amg "ilu".
%
%   Example:
%     A = sprandn(200, 200, 0.02) + speye(200);
%     options = DGNLkorvaneinit(A, struct());
%
%   See also DSYMkorvaneinit, DSPDkorvaneinit.
