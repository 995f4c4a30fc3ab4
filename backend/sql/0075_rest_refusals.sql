-- Refusals that the REST interface raises from inside its own statements, so that the
-- statement's transaction ends rolled back: one object asked but another number of rows
-- written, a function redefined since the request was planned. The error carries SQLSTATE
-- "PGRST" with the interface's code and message as JSON, and the status in its detail, the
-- form in which a database function may choose its own answer.
CREATE SCHEMA IF NOT EXISTS zentu_rest;
GRANT USAGE ON SCHEMA zentu_rest TO anon, authenticated, service_role;

CREATE FUNCTION zentu_rest.refuse(p_code text, p_status integer, p_message text, p_details text)
RETURNS boolean
LANGUAGE plpgsql AS $$
BEGIN
  RAISE SQLSTATE 'PGRST' USING
    MESSAGE = json_build_object('code', p_code, 'message', p_message, 'details', p_details, 'hint', NULL)::text,
    DETAIL = json_build_object('status', p_status)::text;
END
$$;

REVOKE ALL ON FUNCTION zentu_rest.refuse(text, integer, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zentu_rest.refuse(text, integer, text, text) TO anon, authenticated, service_role;
