-- The REST layer's own helpers, beside the statements it writes.

-- Whether a function is still the one a REST request was planned against (its oid and row
-- version). The REST layer writes both into the statement that calls the function. Declared
-- immutable, this is answered once, when PostgreSQL plans that statement; PostgreSQL plans a
-- prepared statement again whenever a function it calls is replaced or dropped, so every
-- change is seen by the next call while an unchanged function costs its callers nothing.
CREATE OR REPLACE FUNCTION zentu_rest.function_unchanged(p_oid oid, p_version text)
RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = p_oid AND xmin::text = p_version);
END
$$;
REVOKE ALL ON FUNCTION zentu_rest.function_unchanged(oid, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zentu_rest.function_unchanged(oid, text) TO anon, authenticated, service_role;
