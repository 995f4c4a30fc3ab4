-- Operations of the system's own REST service (/api/v1/app/...). The service calls them as
-- the signed-in user (role authenticated, the token's claims), they run with their owner's
-- rights and check the caller themselves. Schema app_api is not served by /rest/v1.
-- Refusals carry the SQLSTATE the service turns into a status: 42501 -> 403, P0002 -> 404,
-- 23505 -> 409, 22023 -> 400.

CREATE SCHEMA app_api;
REVOKE ALL ON SCHEMA app_api FROM PUBLIC;
GRANT USAGE ON SCHEMA app_api TO authenticated;
