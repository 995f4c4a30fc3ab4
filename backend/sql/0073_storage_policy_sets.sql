-- The object policies as set tests. storage.may_write(name) ran once per object row; the same
-- rule reads as: the name's first folder (any letter case) is the caller's id or the id of a
-- business the caller belongs to (an active membership, or its owner), and the name has a
-- folder at all. A uuid's text is canonical, so a first folder that is not one matches nothing.
-- storage.may_write stays for callers that ask about one name.

-- The first folders the caller may write under. Runs with its owner's rights: anonymous
-- readers reach it through the read policy and must get an empty set, not a refusal.
CREATE FUNCTION storage.writable_prefixes() RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT uid::text FROM (SELECT auth.uid() AS uid) AS caller WHERE uid IS NOT NULL
  UNION
  SELECT business_id::text FROM public.member_business_ids() AS business_id
  UNION
  SELECT business_id::text FROM public.owned_business_ids() AS business_id
$$;

REVOKE ALL ON FUNCTION storage.writable_prefixes() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION storage.writable_prefixes() TO anon, authenticated, service_role;

ALTER POLICY objects_read ON storage.objects
  USING (bucket_id IN (SELECT id FROM storage.buckets WHERE public)
         OR (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes())));
ALTER POLICY objects_insert ON storage.objects
  WITH CHECK (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));
ALTER POLICY objects_update ON storage.objects
  USING (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()))
  WITH CHECK (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));
ALTER POLICY objects_delete ON storage.objects
  USING (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));
