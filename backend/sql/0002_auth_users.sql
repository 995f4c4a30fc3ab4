-- Accounts of the authentication service. Only the server's own connection reads and writes
-- these tables; the API roles reach a user's id and e-mail through the token's claims.

CREATE TABLE auth.users (
  id                 uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  aud                text NOT NULL DEFAULT 'authenticated',
  role               text NOT NULL DEFAULT 'authenticated',
  email              text CHECK (email IS NULL OR (email <> '' AND email = lower(btrim(email)))),
  encrypted_password text,
  email_confirmed_at timestamptz,
  last_sign_in_at    timestamptz,
  raw_app_meta_data  jsonb NOT NULL DEFAULT '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data jsonb NOT NULL DEFAULT '{}',
  phone              text,
  is_anonymous       boolean NOT NULL DEFAULT false,
  created_at         timestamptz NOT NULL DEFAULT now(),
  updated_at         timestamptz NOT NULL DEFAULT now()
);

-- One account per address, whatever the letter case it was typed in.
CREATE UNIQUE INDEX users_email_key ON auth.users (lower(email));

REVOKE ALL ON auth.users FROM PUBLIC, anon, authenticated;
