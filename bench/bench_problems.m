function P = bench_problems(matrix_dir)
% The benchmark suite: generated model problems and the Matrix Market files
% of matrix_dir (when it exists). Each entry has a name and a matrix.
P = struct('name', {}, 'A', {});
for m = [250 500 1000]
  P(end+1) = struct('name', sprintf('poisson2d-%d', m^2), 'A', poisson2d(m, 1, 1));
end
for m = [40 63 100]
  P(end+1) = struct('name', sprintf('poisson3d-%d', m^3), 'A', poisson3d(m));
end
P(end+1) = struct('name', 'aniso2d-1e-3', 'A', poisson2d(500, 1, 1e-3));
P(end+1) = struct('name', 'jump2d-1e4', 'A', jump2d(500, 1e4));
P(end+1) = struct('name', 'elastic3d', 'A', elasticity3d(24));
if nargin > 0 && exist(matrix_dir, 'dir')
  files = dir(fullfile(matrix_dir, '*.mtx'));
  for k = 1:numel(files)
    [~, name] = fileparts(files(k).name);
    P(end+1) = struct('name', name, 'A', read_mm(fullfile(matrix_dir, files(k).name)));
  end
end
end

function A = poisson2d(m, ax, ay)
% 5-point finite differences of -(ax u_xx + ay u_yy) on an m x m grid.
e = ones(m, 1);
T = spdiags([-e 2*e -e], -1:1, m, m);
A = ax * kron(speye(m), T) + ay * kron(T, speye(m));
end

function A = poisson3d(m)
e = ones(m, 1);
T = spdiags([-e 2*e -e], -1:1, m, m);
I = speye(m);
A = kron(kron(I, I), T) + kron(kron(I, T), I) + kron(kron(T, I), I);
end

function A = jump2d(m, jump)
% Cell-centred diffusion with a coefficient that jumps by `jump` on an 8 x 8
% checkerboard; harmonic averages on the faces.
[X, Y] = meshgrid(1:m, 1:m);
c = ones(m);
c(mod(floor((X - 1) * 8 / m) + floor((Y - 1) * 8 / m), 2) == 1) = jump;
c = c(:);
idx = reshape(1:m^2, m, m);
I = []; J = []; V = [];
diagv = zeros(m^2, 1);
for dir = 1:2
  if dir == 1
    a = idx(1:end-1, :); b = idx(2:end, :);
  else
    a = idx(:, 1:end-1); b = idx(:, 2:end);
  end
  a = a(:); b = b(:);
  w = 2 * c(a) .* c(b) ./ (c(a) + c(b));
  I = [I; a; b]; J = [J; b; a]; V = [V; -w; -w];
  diagv = diagv + accumarray(a, w, [m^2 1]) + accumarray(b, w, [m^2 1]);
end
% Dirichlet boundary: one extra face per boundary cell side
boundary = zeros(m);
boundary(1, :) += 1; boundary(end, :) += 1; boundary(:, 1) += 1; boundary(:, end) += 1;
diagv = diagv + 2 * c .* boundary(:);
A = sparse([I; (1:m^2)'], [J; (1:m^2)'], [V; diagv], m^2, m^2);
end

function A = elasticity3d(m)
% Trilinear-free finite differences of 3-D linear elasticity (Navier-Lame,
% lambda = mu = 1) on an m^3 grid with Dirichlet boundary: three displacement
% components, coupled through the mixed derivatives of the grad-div term.
lambda = 1; mu = 1;
e = ones(m, 1);
I = speye(m);
D2 = spdiags([e -2*e e], -1:1, m, m);          % second difference
D1 = spdiags([-e zeros(m, 1) e], -1:1, m, m) / 2;  % central first difference
Dxx = kron(kron(I, I), D2); Dyy = kron(kron(I, D2), I); Dzz = kron(kron(D2, I), I);
Dx = kron(kron(I, I), D1); Dy = kron(kron(I, D1), I); Dz = kron(kron(D1, I), I);
L = Dxx + Dyy + Dzz;
G = {Dx, Dy, Dz};
DD = {Dxx, Dyy, Dzz};
B = cell(3);
for i = 1:3
  for j = 1:3
    if i == j
      B{i, j} = -(mu * L + (lambda + mu) * DD{i});
    else
      B{i, j} = -(lambda + mu) * (G{i} * G{j});
    end
  end
end
A = [B{1,1} B{1,2} B{1,3}; B{2,1} B{2,2} B{2,3}; B{3,1} B{3,2} B{3,3}];
A = (A + A') / 2;
end
