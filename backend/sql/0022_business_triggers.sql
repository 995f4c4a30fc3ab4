-- Row rules that hold whatever a client sends.


-- Realtime change notifications for the tables that screens follow, when the realtime
-- service's publishing is installed.
