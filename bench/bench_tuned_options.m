function opts = bench_tuned_options()
% The setting of ours with the best total time over the suite's larger
% problems in a sweep of droptol, droptolS and condest on this machine.
opts = struct('droptol', 0.02, 'condest', 10);
end
