function opts = bench_tuned_options()
% The setting of ours that gives the best time on the suite.
opts = struct();
end
