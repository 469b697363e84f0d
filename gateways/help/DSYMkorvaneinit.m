% DSYMKORVANEINIT  Default options for symmetric indefinite matrices.
%
%   options = DSYMkorvaneinit(A, options)
%
%   Fills every known field of the struct OPTIONS with its default for a
%   sparse symmetric indefinite matrix A (only the order of A is used) and
%   returns a 1 x 1 struct with the same fields in the same order.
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
%     options = DSYMkorvaneinit(A, struct('solver', '', 'decoupleconstraints', 0));
%
%   See also DGNLkorvaneinit, DSPDkorvaneinit.
