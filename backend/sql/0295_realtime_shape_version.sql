-- The change trigger keeps each table's columns and primary key per session and reads them
-- again when this number has moved: every DDL command moves it (an event trigger,
-- domains/05_realtime.sql). 0 where no event trigger can be made; then nothing is kept.
CREATE SEQUENCE IF NOT EXISTS realtime.shape_version MINVALUE 0 START 0;
