% DSPDKORVANEFACTOR  Build the multilevel preconditioner of a sparse SPD matrix.
%
%   [PREC, options] = DSPDkorvanefactor(A, options)
%   [PREC, options, flag, S, tv] = DSPDkorvanefactor(A, options)
%
%   Scales and reorders A level by level, factors the leading block of each
%   level by an incomplete LDL^T with inverse-based dropping (pivots whose
%   inverse factor would grow past options.condest are passed on to the
%   next level) and continues with the approximate Schur complement, until
%   the remainder is factored by dense Cholesky or a complete incomplete
%   LDL^T. Only the lower triangle of A is read.
%
%   Inputs:   A        sparse symmetric positive definite matrix (real double)
%             options  struct from DSPDkorvaneinit, possibly changed
%   Outputs:  PREC     1 x nlev struct array, one element per level, with the
%                      fields n, nB, L, D, U, E, F, rowscal, colscal, p, invq,
%                      param, ptr, isreal, isdefinite, issymmetric,
%                      ishermitian, issingle, A_H, errorL, errorU, errorS;
%                      param and ptr are handles of the native records
%             options  the options actually used (condest and elbow as the
%                      factorization left them)
%             flag, S, tv  (five-output form) interrupt flag, Schur
%                      complement and test vector of a dynamic test vector
%
%   The native memory stays allocated until DSPDkorvanedelete(PREC).
%
%   Example:
%     A = gallery('poisson', 100);  b = A * ones(size(A, 1), 1);
%     options = DSPDkorvaneinit(A, struct());
%     [PREC, options] = DSPDkorvanefactor(A, options);
%     [x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(size(b)));
%     DSPDkorvanedelete(PREC);
%
%   See also DSPDkorvaneinit, DSPDkorvanesolver, DSPDkorvanesol, DSPDkorvanedelete.
