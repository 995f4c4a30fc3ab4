-- Who may write which object names, decided here so that every path to the objects table
-- (the storage interface, the REST interface, a policy on the hosted backend) obeys it:
--   * a name whose first folder is a user id: only that user;
--   * a name whose first folder is a business id: only members of that business (an active
--     membership, or the business's owner);
--   * anything else: nobody but the service role.
-- The business tables come from later migrations, so they are looked up when the check runs.

CREATE OR REPLACE FUNCTION storage.is_business_member(business text, member uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  found boolean := false;
  owner_column name;
BEGIN
  IF business IS NULL OR member IS NULL THEN
    RETURN false;
  END IF;
  IF to_regclass('public.business_memberships') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.business_memberships
                             WHERE business_id::text = $1 AND user_id::text = $2 AND status = ''active'')'
      INTO found USING business, member::text;
    IF found THEN
      RETURN true;
    END IF;
  END IF;
  IF to_regclass('public.businesses') IS NOT NULL THEN
    SELECT a.attname INTO owner_column
      FROM pg_attribute a
     WHERE a.attrelid = to_regclass('public.businesses') AND NOT a.attisdropped
       AND a.attname IN ('owner_id', 'owner_user_id')
     ORDER BY a.attname
     LIMIT 1;
    IF owner_column IS NOT NULL THEN
      EXECUTE format('SELECT EXISTS (SELECT 1 FROM public.businesses WHERE id::text = $1 AND %I::text = $2)',
                     owner_column)
        INTO found USING business, member::text;
    END IF;
  END IF;
  RETURN found;
END
$$;

CREATE OR REPLACE FUNCTION storage.may_write(object_name text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  viewer uuid := auth.uid();
  prefix text := lower(split_part(coalesce(object_name, ''), '/', 1));
BEGIN
  -- The prefix must be a folder, not the whole name, and a canonical uuid text.
  IF viewer IS NULL OR position('/' IN coalesce(object_name, '')) = 0
     OR prefix !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RETURN false;
  END IF;
  IF prefix = viewer::text THEN
    RETURN true;
  END IF;
  RETURN storage.is_business_member(prefix, viewer);
END
$$;

REVOKE ALL ON FUNCTION storage.is_business_member(text, uuid), storage.may_write(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION storage.may_write(text) TO anon, authenticated, service_role;

ALTER TABLE storage.buckets ENABLE ROW LEVEL SECURITY;
ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;

CREATE POLICY buckets_read ON storage.buckets FOR SELECT USING (true);

-- Rows of public buckets are as public as their bytes; others only to who may write them.
CREATE POLICY objects_read ON storage.objects FOR SELECT
  USING (bucket_id IN (SELECT id FROM storage.buckets WHERE public) OR storage.may_write(name));
CREATE POLICY objects_insert ON storage.objects FOR INSERT
  WITH CHECK (storage.may_write(name));
CREATE POLICY objects_update ON storage.objects FOR UPDATE
  USING (storage.may_write(name)) WITH CHECK (storage.may_write(name));
CREATE POLICY objects_delete ON storage.objects FOR DELETE
  USING (storage.may_write(name));
