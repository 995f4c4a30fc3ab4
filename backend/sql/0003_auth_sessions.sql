-- Sign-in sessions and their refresh tokens. A refresh token is stored only as its SHA-256,
-- may be used once, and points to the token it replaced; presenting a used one ends the
-- whole session (someone else holds a copy).

CREATE TABLE auth.sessions (
  id           uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id      uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  aal          text NOT NULL DEFAULT 'aal1',
  amr_method   text NOT NULL,
  created_at   timestamptz NOT NULL DEFAULT now(),
  updated_at   timestamptz NOT NULL DEFAULT now(),
  refreshed_at timestamptz
);
CREATE INDEX sessions_user_id_idx ON auth.sessions (user_id);

CREATE TABLE auth.refresh_tokens (
  id         bigserial PRIMARY KEY,
  token_hash text NOT NULL UNIQUE CHECK (token_hash ~ '^[0-9a-f]{64}$'),
  user_id    uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  parent_id  bigint REFERENCES auth.refresh_tokens (id) ON DELETE CASCADE,
  revoked    boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX refresh_tokens_session_id_idx ON auth.refresh_tokens (session_id);
CREATE INDEX refresh_tokens_parent_id_idx ON auth.refresh_tokens (parent_id);

REVOKE ALL ON auth.sessions, auth.refresh_tokens FROM PUBLIC, anon, authenticated;
REVOKE ALL ON SEQUENCE auth.refresh_tokens_id_seq FROM PUBLIC, anon, authenticated;
