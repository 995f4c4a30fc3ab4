-- Tables take part in realtime the way the hosted backend has it: by being in the publication
-- "supabase_realtime".
--   ALTER PUBLICATION supabase_realtime ADD TABLE public.invoices;
-- Changes still reach the servers through the NOTIFY trigger of realtime.notify_change(); the
-- publication says which tables carry it, and for which events (its publish option). An event
-- trigger keeps the triggers in step with the publication after every statement that can change
-- it; the server also brings them in step when it starts (for databases where the event trigger
-- could not be made, which takes a superuser).

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_publication WHERE pubname = 'supabase_realtime') THEN
    -- Without logical replication PostgreSQL warns that the publication cannot be streamed;
    -- nothing here streams it.
    SET LOCAL client_min_messages = error;
    CREATE PUBLICATION supabase_realtime;
  END IF;
END
$$;
-- The tables that took part before the publication join it.
DO $$
DECLARE
  tbl regclass;
BEGIN
  FOREACH tbl IN ARRAY ARRAY['public.account_balances', 'public.business_memberships', 'public.business_profiles',
                             'public.tax_rates', 'public.items', 'public.customers', 'public.suppliers',
                             'public.invoices', 'public.purchase_bills']::regclass[]
  LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_publication_rel r JOIN pg_publication p ON p.oid = r.prpubid
                    WHERE p.pubname = 'supabase_realtime' AND r.prrelid = tbl) THEN
      EXECUTE format('ALTER PUBLICATION supabase_realtime ADD TABLE %s', tbl);
    END IF;
  END LOOP;
END
$$;
