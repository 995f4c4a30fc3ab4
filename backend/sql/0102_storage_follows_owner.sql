-- Stored files go with the business or the account they belong to. An object belongs to the
-- business or user whose id is the first folder of its name (the rule of 0012 and 0073).
-- Deleting a business (delete_business, an owner's account deletion) or an account deletes
-- those object rows in the same transaction, so from the moment it commits nothing of them
-- can be read; the bytes are files under the storage server's data folder, which no database
-- function can reach. Every deleted object row therefore leaves its id in
-- storage.removed_files, and the storage server removes those files and then the entries
-- (StorageSweeper). A deletion that rolls back leaves no entry, and so no file goes.

CREATE TABLE storage.removed_files (
  object_id  uuid PRIMARY KEY,
  bucket_id  text NOT NULL,
  removed_at timestamptz NOT NULL DEFAULT now()
);
-- No API role reaches it: no grants, and no policies behind row security.
ALTER TABLE storage.removed_files ENABLE ROW LEVEL SECURITY;

CREATE FUNCTION storage.queue_removed_files() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO storage.removed_files (object_id, bucket_id)
  SELECT g.id, g.bucket_id FROM gone g
  ON CONFLICT (object_id) DO NOTHING;
  RETURN NULL;
END
$$;

CREATE TRIGGER objects_90_queue_removed_files AFTER DELETE ON storage.objects
  REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION storage.queue_removed_files();

-- The first folder of a name, as the write rule compares it.
CREATE INDEX objects_first_folder_idx ON storage.objects (lower(split_part(name, '/', 1)));

-- Deletes the objects whose first folder is `owner_id`.
CREATE FUNCTION storage.delete_objects_of(owner_id uuid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  DELETE FROM storage.objects
   WHERE lower(split_part(name, '/', 1)) = owner_id::text AND position('/' IN name) > 0
$$;

CREATE FUNCTION storage.delete_objects_with_owner() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM storage.delete_objects_of(OLD.id);
  RETURN NULL;
END
$$;

CREATE TRIGGER businesses_90_delete_objects AFTER DELETE ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION storage.delete_objects_with_owner();
CREATE TRIGGER users_90_delete_objects AFTER DELETE ON auth.users
  FOR EACH ROW EXECUTE FUNCTION storage.delete_objects_with_owner();

REVOKE ALL ON FUNCTION storage.queue_removed_files(), storage.delete_objects_of(uuid),
  storage.delete_objects_with_owner() FROM PUBLIC;
