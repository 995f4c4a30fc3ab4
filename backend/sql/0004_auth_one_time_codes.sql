-- The e-mail sign-in code of each address: only the latest one counts. The six digits and the
-- mailed link's token are stored as SHA-256 hashes; a code expires, dies after a few wrong
-- tries or its first use, and sent_at keeps the wait before another may be mailed.

CREATE TABLE auth.one_time_codes (
  email                 text PRIMARY KEY CHECK (email = lower(btrim(email))),
  user_id               uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  code_hash             text NOT NULL CHECK (code_hash ~ '^[0-9a-f]{64}$'),
  link_hash             text NOT NULL UNIQUE CHECK (link_hash ~ '^[0-9a-f]{64}$'),
  sent_at               timestamptz NOT NULL DEFAULT now(),
  expires_at            timestamptz NOT NULL,
  attempts              integer NOT NULL DEFAULT 0,
  used_at               timestamptz,
  -- PKCE: present when the client asked for the code flow
  code_challenge        text,
  code_challenge_method text CHECK (code_challenge_method IN ('s256', 'plain')),
  redirect_to           text
);
CREATE INDEX one_time_codes_user_id_idx ON auth.one_time_codes (user_id);

-- The PKCE exchange: an authorisation code (stored hashed) handed out after a mailed link was
-- followed, redeemable once with the verifier that matches the challenge.
CREATE TABLE auth.flow_state (
  id                    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id               uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  auth_code_hash        text NOT NULL UNIQUE CHECK (auth_code_hash ~ '^[0-9a-f]{64}$'),
  code_challenge        text NOT NULL,
  code_challenge_method text NOT NULL CHECK (code_challenge_method IN ('s256', 'plain')),
  authentication_method text NOT NULL,
  created_at            timestamptz NOT NULL DEFAULT now(),
  expires_at            timestamptz NOT NULL
);
CREATE INDEX flow_state_user_id_idx ON auth.flow_state (user_id);

REVOKE ALL ON auth.one_time_codes, auth.flow_state FROM PUBLIC, anon, authenticated;
