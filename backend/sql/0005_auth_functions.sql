-- The authentication service's steps that must hold across several server processes: each
-- one decides under a row lock, so two servers never both mail a code within the wait, both
-- accept one code, or both rotate one refresh token.

-- Stores a new code for the address unless the previous one was sent less than
-- p_resend_seconds ago. Answers 0 when stored, else the seconds still to wait.
CREATE FUNCTION auth.issue_one_time_code(
  p_email text, p_user_id uuid, p_code_hash text, p_link_hash text,
  p_expiry_seconds integer, p_resend_seconds integer,
  p_code_challenge text, p_code_challenge_method text, p_redirect_to text)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_wait integer;
BEGIN
  INSERT INTO auth.one_time_codes AS c
    (email, user_id, code_hash, link_hash, sent_at, expires_at, attempts, used_at,
     code_challenge, code_challenge_method, redirect_to)
  VALUES
    (p_email, p_user_id, p_code_hash, p_link_hash, now(), now() + make_interval(secs => p_expiry_seconds), 0, NULL,
     p_code_challenge, p_code_challenge_method, p_redirect_to)
  ON CONFLICT (email) DO UPDATE SET
    user_id = EXCLUDED.user_id, code_hash = EXCLUDED.code_hash, link_hash = EXCLUDED.link_hash,
    sent_at = EXCLUDED.sent_at, expires_at = EXCLUDED.expires_at, attempts = 0, used_at = NULL,
    code_challenge = EXCLUDED.code_challenge, code_challenge_method = EXCLUDED.code_challenge_method,
    redirect_to = EXCLUDED.redirect_to
  WHERE c.sent_at <= now() - make_interval(secs => p_resend_seconds);
  IF FOUND THEN
    RETURN 0;
  END IF;
  SELECT greatest(1, ceil(extract(epoch FROM c.sent_at + make_interval(secs => p_resend_seconds) - clock_timestamp())))::integer
    INTO v_wait
    FROM auth.one_time_codes c WHERE c.email = p_email;
  RETURN coalesce(v_wait, 1);
END
$$;

-- Forgets a code whose mail could not be sent, so the address need not wait for it.
CREATE FUNCTION auth.withdraw_one_time_code(p_email text, p_link_hash text)
RETURNS void
LANGUAGE sql AS $$
  DELETE FROM auth.one_time_codes WHERE email = p_email AND link_hash = p_link_hash
$$;

-- Checks a typed code. A wrong one counts an attempt; a right one is used up. Answers the
-- user's id, or NULL when the code is wrong, used, expired or out of attempts.
CREATE FUNCTION auth.consume_one_time_code(p_email text, p_code_hash text, p_max_attempts integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  r auth.one_time_codes%ROWTYPE;
BEGIN
  SELECT * INTO r FROM auth.one_time_codes WHERE email = p_email FOR UPDATE;
  IF NOT FOUND OR r.used_at IS NOT NULL OR r.expires_at <= now() OR r.attempts >= p_max_attempts THEN
    RETURN NULL;
  END IF;
  IF r.code_hash <> p_code_hash THEN
    UPDATE auth.one_time_codes SET attempts = attempts + 1 WHERE email = p_email;
    RETURN NULL;
  END IF;
  UPDATE auth.one_time_codes SET used_at = now() WHERE email = p_email;
  RETURN r.user_id;
END
$$;

-- Uses up the code behind a mailed link (its token is long and random, so no attempts are
-- counted). Answers no row when the link is unknown, used or expired.
CREATE FUNCTION auth.consume_one_time_link(p_link_hash text)
RETURNS TABLE (user_id uuid, code_challenge text, code_challenge_method text, redirect_to text)
LANGUAGE sql AS $$
  UPDATE auth.one_time_codes c SET used_at = now()
   WHERE c.link_hash = p_link_hash AND c.used_at IS NULL AND c.expires_at > now()
  RETURNING c.user_id, c.code_challenge, c.code_challenge_method, c.redirect_to
$$;

-- Opens a session for a sign-in with its first refresh token.
CREATE FUNCTION auth.start_session(p_user_id uuid, p_method text, p_refresh_hash text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_session uuid;
BEGIN
  INSERT INTO auth.sessions (user_id, amr_method) VALUES (p_user_id, p_method) RETURNING id INTO v_session;
  INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id) VALUES (p_refresh_hash, p_user_id, v_session);
  UPDATE auth.users SET last_sign_in_at = now(), updated_at = now(),
         email_confirmed_at = coalesce(email_confirmed_at, now())
   WHERE id = p_user_id;
  RETURN v_session;
END
$$;

-- Swaps a refresh token for a new one. status is 'ok', 'not_found', or 'reused' (the token was
-- already spent: the whole session is ended).
CREATE FUNCTION auth.rotate_refresh_token(p_old_hash text, p_new_hash text)
RETURNS TABLE (status text, user_id uuid, session_id uuid)
LANGUAGE plpgsql AS $$
DECLARE
  r auth.refresh_tokens%ROWTYPE;
BEGIN
  SELECT * INTO r FROM auth.refresh_tokens t WHERE t.token_hash = p_old_hash FOR UPDATE;
  IF NOT FOUND THEN
    RETURN QUERY SELECT 'not_found'::text, NULL::uuid, NULL::uuid;
    RETURN;
  END IF;
  IF r.revoked THEN
    DELETE FROM auth.sessions s WHERE s.id = r.session_id;
    RETURN QUERY SELECT 'reused'::text, r.user_id, r.session_id;
    RETURN;
  END IF;
  UPDATE auth.refresh_tokens t SET revoked = true, updated_at = now() WHERE t.id = r.id;
  INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id, parent_id)
    VALUES (p_new_hash, r.user_id, r.session_id, r.id);
  UPDATE auth.sessions s SET refreshed_at = now(), updated_at = now() WHERE s.id = r.session_id;
  RETURN QUERY SELECT 'ok'::text, r.user_id, r.session_id;
END
$$;

REVOKE ALL ON FUNCTION
  auth.issue_one_time_code(text, uuid, text, text, integer, integer, text, text, text),
  auth.withdraw_one_time_code(text, text),
  auth.consume_one_time_code(text, text, integer),
  auth.consume_one_time_link(text),
  auth.start_session(uuid, text, text),
  auth.rotate_refresh_token(text, text)
FROM PUBLIC;
