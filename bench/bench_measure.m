function r = bench_measure(run, A, b, restol, long_run)
% Runs one method up to three times and keeps the median setup and solve
% times; the numbers of the last run are reported.
setups = []; solves = [];
for rep = 1:3
  r = run(A, b, restol);
  setups(end+1) = r.setup;
  solves(end+1) = r.solve;
  if r.setup + r.solve > long_run || ~isempty(r.note)
    break;
  end
end
r.setup = median(setups);
r.solve = median(solves);
end
