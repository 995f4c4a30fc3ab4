-- Answers of named attempts are needed only while a client may still send one again (seconds,
-- at most a day offline): each new answer of a business clears that business's answers older than
-- thirty days (domains/22_attempts.sql), found through this index.
CREATE INDEX answers_business_age_idx ON zentu_attempts.answers (business_id, created_at);
