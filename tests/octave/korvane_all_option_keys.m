% opts = korvane_all_option_keys(): an options struct with every option key
% of the init programs, numeric keys -123 and text keys 'xyz'.
function opts = korvane_all_option_keys()
  num = {'elbow','lfilS','lfil','maxit','droptolS','droptolc','droptol','condest', ...
         'restol','npresmoothing','npostmoothing','ncoarse','matching','nrestart', ...
         'damping','contraction','mixedprecision','coarsereduce','decoupleconstraints'};
  txt = {'amg','presmoother','postsmoother','typecoarse','typetv','FCpart','solver','ordering'};
  opts = struct();
  for k = 1:numel(num), opts.(num{k}) = -123; end
  for k = 1:numel(txt), opts.(txt{k}) = 'xyz'; end
end
