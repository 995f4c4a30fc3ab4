-- The figure views are rebuilt from their tables whenever the functions are applied
-- (zentu_figures.build_views); the helper that built them once, with the column rights, goes.
DROP FUNCTION IF EXISTS zentu_figures.protect(text, text[], text, text);
