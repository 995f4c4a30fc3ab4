-- Refusals that the REST interface raises from inside its own statements, so that the
-- statement's transaction ends rolled back: one object asked but another number of rows
-- written, a function redefined since the request was planned. The error carries SQLSTATE
-- "PGRST" with the interface's code and message as JSON, and the status in its detail, the
-- form in which a database function may choose its own answer.
CREATE SCHEMA IF NOT EXISTS zentu_rest;
GRANT USAGE ON SCHEMA zentu_rest TO anon, authenticated, service_role;
