% DGNLKORVANEINIT  Default options for general (unsymmetric) matrices.
%
%   options = DGNLkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   general sparse matrix A (only the order of A is used) and returns a
%   1 x 1 struct with the same fields in the same order.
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
%     options = DGNLkorvaneinit(A, struct('solver', '', 'nrestart', 0));
%
%   See also DSYMkorvaneinit, DSPDkorvaneinit.
