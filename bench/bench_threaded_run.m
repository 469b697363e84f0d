function bench_threaded_run(infile, outfile)
% The child side of bench_all_threads: loads the problem and the names of
% the methods from infile, measures each method as run_bench does (at the
% thread count this process was started with) and saves the results, one
% struct per method, to outfile.
S = load(infile);
M = bench_methods(true);
rows = {};
for j = 1:numel(M)
  if any(strcmp(M(j).name, S.names))
    r = bench_measure(M(j).run, S.A, S.b, S.restol, S.long_run);
    r.method = M(j).name;
    r.threads = nproc('overridable');
    rows{end+1} = r;
  end
end
save('-binary', outfile, 'rows');
end
