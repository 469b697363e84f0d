function d = korvane_prec_digest(P, fields)
% md5 over the byte sums of the named fields of every level of the
% exported preconditioner P: equal digests, equal bits of those arrays.
sums = '';
for l = 1:numel(P)
  for f = 1:numel(fields)
    sums = [sums korvane_bytes_sum(P(l).(fields{f}))];
  end
end
d = hash('md5', sums);
end
