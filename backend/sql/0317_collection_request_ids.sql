-- Taking over a member's collection takes the attempt its client names as a new last argument
-- (domains/13_collections.sql): sent again, its answer lost on the way back, it answers as the
-- first send did instead of refusing a hand-over that was made.
DROP FUNCTION IF EXISTS public.mark_collection_received(uuid, bigint[], uuid);
