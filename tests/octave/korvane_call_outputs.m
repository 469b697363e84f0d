% korvane_call_outputs(k, f, ...): calls f with the remaining arguments,
% asking for k outputs (to check an entry's output-count checks).
function korvane_call_outputs(k, f, varargin)
  out = cell(1, k);
  [out{:}] = f(varargin{:});
end
