% A = korvane_laplace2d(m, k): five-point Laplacian on an m x k grid
% (k = m when omitted), sparse and symmetric positive definite.
function A = korvane_laplace2d(m, k)
  if nargin < 2, k = m; end
  e = ones(m, 1);
  T = spdiags([-e 2*e -e], -1:1, m, m);
  e = ones(k, 1);
  U = spdiags([-e 2*e -e], -1:1, k, k);
  A = kron(speye(k), T) + kron(U, speye(m));
end
