-- File storage: buckets and the rows of their objects, laid out as the hosted backend's
-- storage schema has them so its policies read the same here. The bytes live in files
-- under the server's data folder, one file per object row (named by the row's id).

CREATE SCHEMA IF NOT EXISTS storage;
GRANT USAGE ON SCHEMA storage TO anon, authenticated, service_role;

CREATE TABLE storage.buckets (
  id text PRIMARY KEY CHECK (id ~ '^[a-z0-9][a-z0-9_-]{0,62}$'),
  name text NOT NULL UNIQUE,
  owner uuid,
  public boolean NOT NULL DEFAULT false,
  file_size_limit bigint CHECK (file_size_limit IS NULL OR file_size_limit > 0),
  allowed_mime_types text[],
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE storage.objects (
  id uuid PRIMARY KEY DEFAULT extensions.gen_random_uuid(),
  bucket_id text NOT NULL REFERENCES storage.buckets(id),
  name text NOT NULL CHECK (length(name) BETWEEN 1 AND 1024),
  owner uuid,
  size bigint NOT NULL DEFAULT 0 CHECK (size >= 0),
  content_type text NOT NULL DEFAULT 'application/octet-stream',
  cache_control text NOT NULL DEFAULT 'no-cache',
  metadata jsonb NOT NULL DEFAULT '{}',
  user_metadata jsonb,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  last_accessed_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE (bucket_id, name)
);
CREATE INDEX objects_owner_idx ON storage.objects (owner);
CREATE INDEX objects_name_pattern_idx ON storage.objects (bucket_id, name text_pattern_ops);

GRANT SELECT ON storage.buckets TO anon, authenticated, service_role;
GRANT ALL ON storage.buckets TO service_role;
GRANT SELECT, INSERT, UPDATE, DELETE ON storage.objects TO anon, authenticated, service_role;

-- The application's one bucket: pictures, signatures, stamps and banners, readable by anyone
-- who has the public address.
INSERT INTO storage.buckets (id, name, public) VALUES ('user-assets', 'user-assets', true);
