-- Request limits of the authentication service, kept in the database so that several server
-- processes share them, the removal of accounts that never proved their address, and the
-- pending e-mail change of an account.

-- One counter per limited key (a client address, or all mail) and fixed window.
CREATE TABLE auth.rate_limits (
  key          text PRIMARY KEY,
  window_start timestamptz NOT NULL,
  hits         integer NOT NULL CHECK (hits >= 0)
);
REVOKE ALL ON auth.rate_limits FROM PUBLIC, anon, authenticated;

-- A change of address waits for a code mailed to the new address; the old one stays until then.
ALTER TABLE auth.users
  ADD COLUMN email_change            text CHECK (email_change IS NULL OR email_change = lower(btrim(email_change))),
  ADD COLUMN email_change_code_hash  text CHECK (email_change_code_hash IS NULL OR email_change_code_hash ~ '^[0-9a-f]{64}$'),
  ADD COLUMN email_change_sent_at    timestamptz,
  ADD COLUMN email_change_expires_at timestamptz,
  ADD COLUMN email_change_attempts   integer NOT NULL DEFAULT 0;
