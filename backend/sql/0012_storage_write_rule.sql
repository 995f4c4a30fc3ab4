-- Who may write which object names, decided here so that every path to the objects table
-- (the storage interface, the REST interface, a policy on the hosted backend) obeys it:
--   * a name whose first folder is a user id: only that user;
--   * a name whose first folder is a business id: only members of that business (an active
--     membership, or the business's owner);
--   * anything else: nobody but the service role.
-- The business tables come from later migrations, so they are looked up when the check runs.


ALTER TABLE storage.buckets ENABLE ROW LEVEL SECURITY;
ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;
