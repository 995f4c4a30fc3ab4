-- Stored files: who may write where, and files that follow their owner.

-- Helpers that storage policies use on the hosted backend, so a policy written there
-- works here unchanged.
CREATE OR REPLACE FUNCTION storage.foldername(name text) RETURNS text[]
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT (string_to_array(name, '/'))[1:greatest(cardinality(string_to_array(name, '/')) - 1, 0)]
$$;

CREATE OR REPLACE FUNCTION storage.filename(name text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT (string_to_array(name, '/'))[cardinality(string_to_array(name, '/'))]
$$;

CREATE OR REPLACE FUNCTION storage.extension(name text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN storage.filename(name) LIKE '%.%'
              THEN lower(regexp_replace(storage.filename(name), '^.*\.', ''))
              ELSE '' END
$$;

-- The membership check compares ids as uuids, so the lookups use the indexes of the business
-- tables (their primary key and the (business_id, user_id) index) instead of scanning them.
CREATE OR REPLACE FUNCTION storage.is_business_member(business text, member uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  found boolean := false;
  owner_column name;
  business_id uuid;
BEGIN
  IF business IS NULL OR member IS NULL
     OR business !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RETURN false;
  END IF;
  business_id := business::uuid;
  IF to_regclass('public.business_memberships') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.business_memberships
                             WHERE business_id = $1 AND user_id = $2 AND status = ''active'')'
      INTO found USING business_id, member;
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
      EXECUTE format('SELECT EXISTS (SELECT 1 FROM public.businesses WHERE id = $1 AND %I = $2)', owner_column)
        INTO found USING business_id, member;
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

-- The object policies as set tests. storage.may_write(name) ran once per object row; the same
-- rule reads as: the name's first folder (any letter case) is the caller's id or the id of a
-- business the caller belongs to (an active membership, or its owner), and the name has a
-- folder at all. A uuid's text is canonical, so a first folder that is not one matches nothing.
-- storage.may_write stays for callers that ask about one name.

-- The first folders the caller may write under. Runs with its owner's rights: anonymous
-- readers reach it through the read policy and must get an empty set, not a refusal.
CREATE OR REPLACE FUNCTION storage.writable_prefixes() RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT uid::text FROM (SELECT auth.uid() AS uid) AS caller WHERE uid IS NOT NULL
  UNION
  SELECT business_id::text FROM public.member_business_ids() AS business_id
  UNION
  SELECT business_id::text FROM public.owned_business_ids() AS business_id
$$;

CREATE OR REPLACE FUNCTION storage.queue_removed_files() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO storage.removed_files (object_id, bucket_id)
  SELECT g.id, g.bucket_id FROM gone g
  ON CONFLICT (object_id) DO NOTHING;
  RETURN NULL;
END
$$;

-- A replaced object gets a new id, so its new bytes go to a file of their own and the old file
-- stays whole until the replacement commits; then it is removed as a deleted object's is.
CREATE OR REPLACE FUNCTION storage.queue_replaced_files() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO storage.removed_files (object_id, bucket_id)
  SELECT g.id, g.bucket_id FROM gone g WHERE NOT EXISTS (SELECT 1 FROM kept k WHERE k.id = g.id)
  ON CONFLICT (object_id) DO NOTHING;
  RETURN NULL;
END
$$;

-- Deletes the objects whose first folder is `owner_id`.
CREATE OR REPLACE FUNCTION storage.delete_objects_of(owner_id uuid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  DELETE FROM storage.objects
   WHERE lower(split_part(name, '/', 1)) = owner_id::text AND position('/' IN name) > 0
$$;

CREATE OR REPLACE FUNCTION storage.delete_objects_with_owner() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM storage.delete_objects_of(OLD.id);
  RETURN NULL;
END
$$;

GRANT EXECUTE ON FUNCTION storage.extension(text) TO anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION storage.filename(text) TO anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION storage.foldername(text) TO anon, authenticated, service_role;
REVOKE ALL ON FUNCTION storage.is_business_member(text, uuid) FROM PUBLIC;
REVOKE ALL ON FUNCTION storage.may_write(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION storage.may_write(text) TO anon, authenticated, service_role;
REVOKE ALL ON FUNCTION storage.is_business_member(text, uuid) FROM PUBLIC;
REVOKE ALL ON FUNCTION storage.writable_prefixes() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION storage.writable_prefixes() TO anon, authenticated, service_role;
REVOKE ALL ON FUNCTION storage.delete_objects_of(uuid) FROM PUBLIC;
REVOKE ALL ON FUNCTION storage.delete_objects_with_owner() FROM PUBLIC;
REVOKE ALL ON FUNCTION storage.queue_removed_files() FROM PUBLIC;
REVOKE ALL ON FUNCTION storage.queue_replaced_files() FROM PUBLIC;

CREATE OR REPLACE TRIGGER objects_90_queue_removed_files AFTER DELETE ON storage.objects
  REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION storage.queue_removed_files();

CREATE OR REPLACE TRIGGER objects_91_queue_replaced_files AFTER UPDATE ON storage.objects
  REFERENCING OLD TABLE AS gone NEW TABLE AS kept FOR EACH STATEMENT EXECUTE FUNCTION storage.queue_replaced_files();

CREATE OR REPLACE TRIGGER businesses_90_delete_objects AFTER DELETE ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION storage.delete_objects_with_owner();

CREATE OR REPLACE TRIGGER users_90_delete_objects AFTER DELETE ON auth.users
  FOR EACH ROW EXECUTE FUNCTION storage.delete_objects_with_owner();

DROP POLICY IF EXISTS buckets_read ON storage.buckets;
CREATE POLICY buckets_read ON storage.buckets FOR SELECT USING (true);

-- Rows are seen only by who may write them, in public buckets too: a public object's bytes
-- are fetched by its exact name (the server reads those rows itself), but listing, signing
-- and copying would otherwise hand every business's names to anyone with the app's key.
DROP POLICY IF EXISTS objects_read ON storage.objects;
CREATE POLICY objects_read ON storage.objects FOR SELECT
  USING (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));

DROP POLICY IF EXISTS objects_insert ON storage.objects;
CREATE POLICY objects_insert ON storage.objects FOR INSERT
  WITH CHECK (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));

DROP POLICY IF EXISTS objects_update ON storage.objects;
CREATE POLICY objects_update ON storage.objects FOR UPDATE
  USING (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()))
  WITH CHECK (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));

DROP POLICY IF EXISTS objects_delete ON storage.objects;
CREATE POLICY objects_delete ON storage.objects FOR DELETE
  USING (name LIKE '%/%' AND lower(split_part(name, '/', 1)) IN (SELECT storage.writable_prefixes()));
