-- Money to the paisa at the door: every amount a client sends is rounded once, where it enters
-- (round(x, 2), halves away from zero), and from then on stored, posted and compared as that one
-- value. A payment of 33.335 was stored as typed and posted as 33.34, so three payments of a
-- credit invoice of 100 (33.335 + 33.335 + 33.33) put 100.01 into cash while the receivable fell
-- by 100.00. An amount that rounds to nothing is refused where nothing is not allowed.
--
-- The ledger's own readers (ledger_amount: opening balances, manual entries, transfers, the
-- credit book) already took amounts to the paisa; they now keep two decimals, and so does every
-- posting, so a balance reads 1000.00 rather than 1000.0000000000000000.


-- What is stored already is whole paise (every posting was rounded); written with two decimals
-- it reads as it is. The entries keep their time of change.
UPDATE public.account_balances SET balance = round(balance, 2) WHERE scale(balance) > 2;
DO $$
BEGIN
  -- The entries keep their time of change: the touch trigger, where the database has it already,
  -- is off meanwhile.
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'account_ledger_entries_90_touch' AND tgrelid = 'public.account_ledger_entries'::regclass) THEN
    ALTER TABLE public.account_ledger_entries DISABLE TRIGGER account_ledger_entries_90_touch;
  END IF;
END
$$;
UPDATE public.account_ledger_entries SET amount = round(amount, 2), running_balance = round(running_balance, 2)
 WHERE scale(amount) > 2 OR scale(running_balance) > 2;
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'account_ledger_entries_90_touch' AND tgrelid = 'public.account_ledger_entries'::regclass) THEN
    ALTER TABLE public.account_ledger_entries ENABLE TRIGGER account_ledger_entries_90_touch;
  END IF;
END
$$;
