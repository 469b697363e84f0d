function gbs = bench_bandwidth(counts)
% The machine's memory bandwidth in GB/s at each thread count of counts:
% the best of three runs of the triad driver triad_bandwidth (built beside
% the modules, in the build's bench folder), each the best of its own
% passes. NaN where the driver is missing or fails.
gbs = NaN(size(counts));
driver = fullfile(fileparts(which('DSPDkorvanefactor')), '..', 'bench', 'triad_bandwidth');
if ~exist(driver, 'file')
  return;
end
for rep = 1:3
  [status, out] = system(sprintf('%s %s', driver, sprintf(' %d', counts)));
  if status ~= 0
    return;
  end
  t = sscanf(out, 'threads %d GB/s %f\n', [2 Inf]);
  for k = 1:numel(counts)
    g = t(2, t(1, :) == counts(k));
    if ~isempty(g)
      gbs(k) = max([gbs(k) g(1)]);   % max ignores the NaN of the start
    end
  end
end
end
