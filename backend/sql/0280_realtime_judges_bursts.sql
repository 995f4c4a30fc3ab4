-- The realtime server judges a burst of changes of one table in one call
-- (realtime.judge_changes, domains/05_realtime.sql); the one-change call and its helper go.
DROP FUNCTION IF EXISTS realtime.apply_rls(jsonb, jsonb, jsonb);
DROP FUNCTION IF EXISTS realtime.judge_rows(oid, jsonb, jsonb, jsonb, jsonb, jsonb, boolean);
