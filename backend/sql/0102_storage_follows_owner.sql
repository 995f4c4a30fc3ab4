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

-- The first folder of a name, as the write rule compares it.
CREATE INDEX objects_first_folder_idx ON storage.objects (lower(split_part(name, '/', 1)));
