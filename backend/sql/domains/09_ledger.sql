-- The ledger: accounts, entries, opening balances, manual entries and transfers.

-- Postings to the accounts ledger. Every change of an account balance leaves one entry, so an
-- account's balance is always the sum of its entries ("in" adds, "out" takes), and each entry
-- carries the balance after it in id order. These helpers run with their owner's rights and are
-- not callable by clients; the document functions that call them have checked who asks.
--
-- Locking: a function that posts first takes the business's twelve balance rows, in id order,
-- and keeps them until it commits. Entries of a business are thus numbered in the order their
-- balances changed, which keeps every running balance true in id order, and two posting
-- functions never wait for each other in a circle. Balance rows come after every other row a
-- document function locks (profile, invoice, items, batches).

-- The ledger functions the application calls over the REST interface: opening balances (one per
-- account), opening tax amounts (once per business for input credit and once for output tax),
-- manual entries and their deletion, and transfers between cash and the bank. The ledger is the
-- owner's and "full_control" members'. Each function runs with its owner's rights, checks the
-- caller against the business named by "p_business_id", and does all of its work in its one
-- transaction or none of it. Amounts are taken to the paisa; what is posted is in whole paise.
--
-- Opening balances are set once. The opening entry is the account's balance before everything
-- the ledger holds: it is posted as an "in" entry of that amount (source "adjustment", reference
-- "opening_balance"), so the balance becomes the opening amount plus what was already posted. A
-- second opening balance is refused rather than replacing the first: an owner who set a wrong
-- one corrects it with a manual entry, which the entry list shows, instead of the starting point
-- silently moving under every running balance. An opening balance of 0 posts nothing (an entry
-- is never of 0) and leaves the account free for a later opening balance. The six GST tax
-- accounts take their opening amounts only through the opening tax functions below.
--
-- Manual entries (source "manual", reference "manual_entry" with the entry's own id) are the only
-- entries a user may delete; the delete takes the entry's effect off the balance and recomputes
-- every later running balance of the account. Transfers post an "out" entry on one money account
-- and an "in" entry on the other (source "transfer", reference "transfer" with the "out" entry's
-- id) and are not deletable one half at a time.

-- Postings to the accounts ledger. Every change of an account balance leaves one entry, so an
-- account's balance is always the sum of its entries ("in" adds, "out" takes), and each entry
-- carries the balance after it in id order. These helpers run with their owner's rights and are
-- not callable by clients; the document functions that call them have checked who asks.
--
-- Locking: a function that posts first takes the business's twelve balance rows, in id order,
-- and keeps them until it commits. Entries of a business are thus numbered in the order their
-- balances changed, which keeps every running balance true in id order, and two posting
-- functions never wait for each other in a circle. Balance rows come after every other row a
-- document function locks (profile, invoice, items, batches).

-- An amount as the screens show it: "Rs. 12,34,567.50", "-" in front of a negative amount.
CREATE OR REPLACE FUNCTION public.money_text(p_amount numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  rounded numeric := round(abs(coalesce(p_amount, 0)), 2);
  whole text := trunc(rounded)::text;
  paise text := lpad(((rounded - trunc(rounded)) * 100)::integer::text, 2, '0');
BEGIN
  IF length(whole) > 3 THEN
    whole := regexp_replace(left(whole, length(whole) - 3), '(\d)(?=(\d\d)+$)', '\1,', 'g') || ','
             || right(whole, 3);
  END IF;
  RETURN CASE WHEN p_amount < 0 AND rounded > 0 THEN '-' ELSE '' END || 'Rs. ' || whole || '.' || paise;
END
$$;

-- Whole paise of an amount, halves away from zero.
CREATE OR REPLACE FUNCTION public.paise(p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(p_amount * 100)
$$;

-- Whether two amounts are the same in whole paise, each taken to the paisa as tax_to_paisa takes
-- it: what lies beyond the sixth decimal (a double's noise: 21.105 sent as 21.104999999999997)
-- is dropped first, then halves go away from zero. A header sent by a client working in doubles
-- is compared so with the exact figure of its lines.
CREATE OR REPLACE FUNCTION public.same_paise(p_a numeric, p_b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(round(p_a, 6), 2) = round(round(p_b, 6), 2)
$$;

CREATE OR REPLACE FUNCTION public.ledger_signed(p_direction text, p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_direction = 'in' THEN p_amount ELSE -p_amount END
$$;

-- Takes the business's balance rows (creating any that are missing) for the rest of the
-- transaction.
CREATE OR REPLACE FUNCTION public.ledger_lock_balances(p_business_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF (SELECT count(*) FROM public.account_balances WHERE business_id = p_business_id)
     < cardinality(public.account_types()) THEN
    INSERT INTO public.account_balances (business_id, account_type)
    SELECT p_business_id, t FROM unnest(public.account_types()) AS t
    ON CONFLICT (business_id, account_type) DO NOTHING;
  END IF;
  PERFORM 1 FROM public.account_balances WHERE business_id = p_business_id ORDER BY id FOR UPDATE;
END
$$;

-- One entry: `p_amount` in or out of the account, the balance moved with it. A negative amount
-- posts the opposite direction; zero posts nothing. Answers the entry's id (none for zero).
-- The amount is taken to the paisa, so that an entry, its running balance and the account's
-- balance carry two decimals. The caller holds the balance rows (ledger_lock_balances).
CREATE OR REPLACE FUNCTION public.ledger_post(p_business_id uuid, p_account_type text, p_direction text,
                                              p_amount numeric, p_entry_source text, p_source_label text,
                                              p_reference_type text, p_reference_id bigint, p_note text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  direction text := p_direction;
  amount numeric := round(p_amount, 2);
  balance_after numeric;
  entry_id bigint;
BEGIN
  IF direction NOT IN ('in', 'out') THEN
    RAISE EXCEPTION 'Ledger direction must be in or out' USING ERRCODE = '22023';
  END IF;
  IF amount IS NULL OR amount = 0 THEN
    RETURN NULL;
  END IF;
  IF amount < 0 THEN
    amount := -amount;
    direction := CASE direction WHEN 'in' THEN 'out' ELSE 'in' END;
  END IF;
  UPDATE public.account_balances
     SET balance = round(balance + public.ledger_signed(direction, amount), 2)
   WHERE business_id = p_business_id AND account_type = p_account_type
  RETURNING balance INTO balance_after;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid account type' USING ERRCODE = '22023';
  END IF;
  INSERT INTO public.account_ledger_entries (business_id, account_type, direction, amount, note, entry_source,
                                             source_label, reference_type, reference_id, running_balance,
                                             is_system_generated, can_edit_note, can_delete, created_by)
  VALUES (p_business_id, p_account_type, direction, amount, left(coalesce(p_note, ''), 1000),
          coalesce(p_entry_source, 'manual'), coalesce(p_source_label, ''), coalesce(p_reference_type, ''),
          p_reference_id, balance_after, true, true, false, auth.uid())
  RETURNING id INTO entry_id;
  RETURN entry_id;
END
$$;

-- Several entries of one source at once, in the order given: each amount in or out of its
-- account as ledger_post would post it (to the paisa, a negative amount the opposite way, zero
-- left out), each balance moved once by the sum of its entries and every entry carrying the
-- balance after it. One statement for the balances and one for the entries, however many there
-- are. The caller holds the balance rows (ledger_lock_balances).
CREATE OR REPLACE FUNCTION public.ledger_post_all(p_business_id uuid, p_accounts text[], p_directions text[],
                                                  p_amounts numeric[], p_entry_source text, p_source_label text,
                                                  p_reference_type text, p_reference_id bigint, p_note text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  drafts record;
  posted integer;
BEGIN
  IF EXISTS (SELECT 1 FROM unnest(p_directions) AS d WHERE d NOT IN ('in', 'out')) THEN
    RAISE EXCEPTION 'Ledger direction must be in or out' USING ERRCODE = '22023';
  END IF;
  SELECT array_agg(e.account ORDER BY e.n) AS accounts,
         array_agg(public.ledger_signed(e.direction, e.amount) ORDER BY e.n) AS moves
    INTO drafts
    FROM unnest(p_accounts, p_directions, p_amounts) WITH ORDINALITY AS e(account, direction, amount, n)
   WHERE round(e.amount, 2) <> 0;
  IF drafts.accounts IS NULL THEN
    RETURN;
  END IF;
  drafts.moves := ARRAY(SELECT round(m, 2) FROM unnest(drafts.moves) AS m);
  WITH moved AS (
    UPDATE public.account_balances b SET balance = round(b.balance + m.moved, 2)
      FROM (SELECT d.account, sum(d.move) AS moved FROM unnest(drafts.accounts, drafts.moves) AS d(account, move)
             GROUP BY d.account) m
     WHERE b.business_id = p_business_id AND b.account_type = m.account
    RETURNING b.account_type, b.balance - m.moved AS balance_before
  )
  INSERT INTO public.account_ledger_entries (business_id, account_type, direction, amount, note, entry_source,
                                             source_label, reference_type, reference_id, running_balance,
                                             is_system_generated, can_edit_note, can_delete, created_by)
  SELECT p_business_id, d.account, CASE WHEN d.move > 0 THEN 'in' ELSE 'out' END, abs(d.move),
         left(coalesce(p_note, ''), 1000), coalesce(p_entry_source, 'manual'), coalesce(p_source_label, ''),
         coalesce(p_reference_type, ''), p_reference_id,
         round(m.balance_before + sum(d.move) OVER (PARTITION BY d.account ORDER BY d.n), 2), true, true, false,
         auth.uid()
    FROM unnest(drafts.accounts, drafts.moves) WITH ORDINALITY AS d(account, move, n)
    JOIN moved m ON m.account_type = d.account
   ORDER BY d.n;
  GET DIAGNOSTICS posted = ROW_COUNT;
  IF posted < cardinality(drafts.accounts) THEN
    RAISE EXCEPTION 'Invalid account type' USING ERRCODE = '22023';
  END IF;
END
$$;

-- Removes the entries that belong to the given rows (reference type and ids), takes their
-- effect off each balance, and recomputes the running balance of every later entry of those
-- accounts. The caller holds the balance rows.
CREATE OR REPLACE FUNCTION public.ledger_remove(p_business_id uuid, p_reference_type text, p_reference_ids bigint[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  account record;
  balance_after numeric;
BEGIN
  FOR account IN
    SELECT e.account_type, sum(public.ledger_signed(e.direction, e.amount)) AS moved, min(e.id) AS first_id
      FROM public.account_ledger_entries e
     WHERE e.business_id = p_business_id AND e.reference_type = p_reference_type
       AND e.reference_id = ANY (p_reference_ids)
     GROUP BY e.account_type
     ORDER BY e.account_type
  LOOP
    DELETE FROM public.account_ledger_entries
     WHERE business_id = p_business_id AND account_type = account.account_type
       AND reference_type = p_reference_type AND reference_id = ANY (p_reference_ids);
    UPDATE public.account_balances SET balance = balance - account.moved
     WHERE business_id = p_business_id AND account_type = account.account_type
    RETURNING balance INTO balance_after;
    -- Each later entry: the balance now, less what the entries after it moved.
    UPDATE public.account_ledger_entries e
       SET running_balance = balance_after - later.moved_after
      FROM (SELECT l.id,
                   coalesce(sum(public.ledger_signed(l.direction, l.amount))
                              OVER (ORDER BY l.id DESC ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0)
                     AS moved_after
              FROM public.account_ledger_entries l
             WHERE l.business_id = p_business_id AND l.account_type = account.account_type
               AND l.id > account.first_id) AS later
     WHERE e.id = later.id AND e.running_balance <> balance_after - later.moved_after;
  END LOOP;
END
$$;

-- The ledger functions the application calls over the REST interface: opening balances (one per
-- account), opening tax amounts (once per business for input credit and once for output tax),
-- manual entries and their deletion, and transfers between cash and the bank. The ledger is the
-- owner's and "full_control" members'. Each function runs with its owner's rights, checks the
-- caller against the business named by "p_business_id", and does all of its work in its one
-- transaction or none of it. Amounts are taken to the paisa; what is posted is in whole paise.
--
-- Opening balances are set once. The opening entry is the account's balance before everything
-- the ledger holds: it is posted as an "in" entry of that amount (source "adjustment", reference
-- "opening_balance"), so the balance becomes the opening amount plus what was already posted. A
-- second opening balance is refused rather than replacing the first: an owner who set a wrong
-- one corrects it with a manual entry, which the entry list shows, instead of the starting point
-- silently moving under every running balance. An opening balance of 0 posts nothing (an entry
-- is never of 0) and leaves the account free for a later opening balance. The six GST tax
-- accounts take their opening amounts only through the opening tax functions below.
--
-- Manual entries (source "manual", reference "manual_entry" with the entry's own id) are the only
-- entries a user may delete; the delete takes the entry's effect off the balance and recomputes
-- every later running balance of the account. Transfers post an "out" entry on one money account
-- and an "in" entry on the other (source "transfer", reference "transfer" with the "out" entry's
-- id) and are not deletable one half at a time.
CREATE OR REPLACE FUNCTION public.ledger_require_access(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN public.invoice_require_access(p_business_id, 'full_control', 'You do not have permission to manage the ledger');
END
$$;

-- An amount sent by a client, taken to the paisa and answered with two decimals; refused unless
-- it is a finite number of at least one paisa (or, with p_allow_zero, zero) and below 10^13.
CREATE OR REPLACE FUNCTION public.ledger_amount(p_amount numeric, p_allow_zero boolean DEFAULT false) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_amount IS NULL OR p_amount = 'NaN' OR NOT (p_amount >= 0 AND p_amount < 1e13) THEN
    RAISE EXCEPTION 'Please enter a valid amount' USING ERRCODE = '22023';
  END IF;
  IF round(p_amount, 2) = 0 AND NOT p_allow_zero THEN
    RAISE EXCEPTION 'Please enter a valid amount' USING ERRCODE = '22023';
  END IF;
  RETURN round(p_amount, 2);
END
$$;

CREATE OR REPLACE FUNCTION public.ledger_note(p_note text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  note text := btrim(coalesce(p_note, ''));
BEGIN
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  RETURN note;
END
$$;

CREATE OR REPLACE FUNCTION public.ledger_account(p_account_type text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_account_type IS NULL OR NOT (p_account_type = ANY (public.account_types())) THEN
    RAISE EXCEPTION 'Invalid account type' USING ERRCODE = '22023';
  END IF;
  RETURN p_account_type;
END
$$;

CREATE OR REPLACE FUNCTION public.ledger_title(p_account_type text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_account_type WHEN 'cash' THEN 'Cash in Hand' WHEN 'bank' THEN 'Bank Balance'
                             ELSE p_account_type END
$$;

-- Sets an account's opening balance. Answers {"entry_id", "opening_balance", "balance"} (no entry
-- for 0).
CREATE OR REPLACE FUNCTION public.set_opening_balance(p_account_type text, p_amount numeric,
                                                     p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  account text;
  opening_amount numeric;
  opening public.account_ledger_entries;
  moved numeric;
  entry_id bigint;
BEGIN
  PERFORM public.ledger_require_access(p_business_id);
  account := public.ledger_account(p_account_type);
  IF account LIKE 'input\_%gst\_credit' OR account LIKE 'output\_%gst\_payable' THEN
    RAISE EXCEPTION 'Opening GST amounts are set on the tax credit and tax liability screens' USING ERRCODE = '22023';
  END IF;
  opening_amount := public.ledger_amount(p_amount, true);
  -- Under the balance rows' lock, so two saves at once change the one entry in turn.
  PERFORM public.ledger_lock_balances(p_business_id);
  SELECT * INTO opening FROM public.account_ledger_entries
   WHERE business_id = p_business_id AND account_type = account AND reference_type = 'opening_balance';

  IF opening.id IS NULL THEN
    entry_id := public.ledger_post(p_business_id, account, 'in', opening_amount, 'adjustment', 'Opening Balance',
                                   'opening_balance', NULL, 'Opening balance');
  ELSE
    moved := opening_amount - public.ledger_signed(opening.direction, opening.amount);
    IF opening_amount = 0 THEN
      DELETE FROM public.account_ledger_entries WHERE id = opening.id;
    ELSIF moved <> 0 THEN
      UPDATE public.account_ledger_entries
         SET direction = 'in', amount = opening_amount, running_balance = running_balance + moved
       WHERE id = opening.id;
      entry_id := opening.id;
    ELSE
      entry_id := opening.id;
    END IF;
    IF moved <> 0 THEN
      UPDATE public.account_ledger_entries SET running_balance = running_balance + moved
       WHERE business_id = p_business_id AND account_type = account AND id > opening.id;
      UPDATE public.account_balances SET balance = balance + moved
       WHERE business_id = p_business_id AND account_type = account;
    END IF;
  END IF;
  RETURN jsonb_build_object('entry_id', entry_id, 'opening_balance', opening_amount,
                            'balance', (SELECT balance FROM public.account_balances
                                         WHERE business_id = p_business_id AND account_type = account));
END
$$;

-- One-time opening GST amounts on the three accounts of one side (input credit or output tax).
CREATE OR REPLACE FUNCTION public.ledger_set_opening_tax(p_business_id uuid, p_side text, p_cgst numeric, p_sgst numeric,
                                              p_igst numeric) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  reference text := CASE p_side WHEN 'input' THEN 'opening_tax_credit' ELSE 'opening_output_tax' END;
  accounts text[] := CASE p_side
                       WHEN 'input' THEN ARRAY['input_cgst_credit', 'input_sgst_credit', 'input_igst_credit']
                       ELSE ARRAY['output_cgst_payable', 'output_sgst_payable', 'output_igst_payable'] END;
  amounts numeric[];
  label text := CASE p_side WHEN 'input' THEN 'Opening Input Tax Credit' ELSE 'Opening Output Tax Liability' END;
BEGIN
  PERFORM public.ledger_require_access(p_business_id);
  amounts := ARRAY[public.ledger_amount(p_cgst, true), public.ledger_amount(p_sgst, true),
                   public.ledger_amount(p_igst, true)];
  PERFORM public.ledger_lock_balances(p_business_id);
  IF EXISTS (SELECT 1 FROM public.account_ledger_entries
              WHERE business_id = p_business_id AND reference_type = reference AND account_type = ANY (accounts)) THEN
    RAISE EXCEPTION '% has already been set', label USING ERRCODE = 'P0001';
  END IF;
  FOR i IN 1..3 LOOP
    PERFORM public.ledger_post(p_business_id, accounts[i], 'in', amounts[i], 'adjustment', label, reference, NULL,
                               label);
  END LOOP;
  RETURN jsonb_build_object('cgst', amounts[1], 'sgst', amounts[2], 'igst', amounts[3]);
END
$$;

CREATE OR REPLACE FUNCTION public.set_opening_input_tax_credit(p_cgst numeric, p_sgst numeric, p_igst numeric,
                                                    p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.ledger_set_opening_tax(p_business_id, 'input', p_cgst, p_sgst, p_igst)
$$;

CREATE OR REPLACE FUNCTION public.set_opening_output_tax_liability(p_cgst numeric, p_sgst numeric, p_igst numeric,
                                                        p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.ledger_set_opening_tax(p_business_id, 'output', p_cgst, p_sgst, p_igst)
$$;

-- A manual entry adding to ("in") or taking from ("out") one account. Answers {"entry_id",
-- "running_balance"}.
CREATE OR REPLACE FUNCTION public.create_account_manual_entry(p_account_type text, p_direction text, p_amount numeric,
                                                   p_note text DEFAULT '', p_business_id uuid DEFAULT NULL,
                                                   p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.ledger_require_access(p_business_id);
  account text := public.ledger_account(p_account_type);
  amount numeric;
  note text;
  entry_id bigint;
  entry public.account_ledger_entries;
  earlier jsonb := public.attempt_answer(p_business_id, p_request_id, 'create_account_manual_entry');
BEGIN
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  IF p_direction IS NULL OR p_direction NOT IN ('in', 'out') THEN
    RAISE EXCEPTION 'Direction must be in or out' USING ERRCODE = '22023';
  END IF;
  amount := public.ledger_amount(p_amount);
  note := public.ledger_note(p_note);
  PERFORM public.ledger_lock_balances(p_business_id);
  entry_id := public.ledger_post(p_business_id, account, p_direction, amount, 'manual', '', 'manual_entry', NULL, note);
  UPDATE public.account_ledger_entries
     SET reference_id = id, is_system_generated = false, can_delete = true, created_by = uid
   WHERE id = entry_id
  RETURNING * INTO entry;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'create_account_manual_entry',
                                 jsonb_build_object('entry_id', entry.id, 'running_balance', entry.running_balance));
END
$$;

-- Deletes a manual entry; later running balances of its account are recomputed. Answers
-- {"entry_id", "deleted": true}.
CREATE OR REPLACE FUNCTION public.delete_account_manual_entry(p_entry_id bigint, p_business_id uuid DEFAULT NULL,
                                                       p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.account_ledger_entries;
  earlier jsonb;
BEGIN
  PERFORM public.ledger_require_access(p_business_id);
  earlier := public.attempt_answer(p_business_id, p_request_id, 'delete_account_manual_entry');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  PERFORM public.ledger_lock_balances(p_business_id);
  SELECT * INTO stored FROM public.account_ledger_entries WHERE id = p_entry_id AND business_id = p_business_id;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Ledger entry not found' USING ERRCODE = 'P0001';
  END IF;
  IF NOT (stored.can_delete AND stored.entry_source = 'manual' AND stored.reference_type = 'manual_entry') THEN
    RAISE EXCEPTION 'Only manual entries can be deleted' USING ERRCODE = 'P0001';
  END IF;
  PERFORM public.ledger_remove(p_business_id, 'manual_entry', ARRAY[stored.id]);
  RETURN public.attempt_answered(p_business_id, p_request_id, 'delete_account_manual_entry',
                                 jsonb_build_object('entry_id', stored.id, 'deleted', true));
END
$$;

-- Moves money between cash and the bank. Answers {"from_entry_id", "to_entry_id"}.
CREATE OR REPLACE FUNCTION public.transfer_between_accounts(p_from_account text, p_to_account text, p_amount numeric,
                                                 p_note text DEFAULT '', p_business_id uuid DEFAULT NULL,
                                                 p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.ledger_require_access(p_business_id);
  from_account text := public.ledger_account(p_from_account);
  to_account text := public.ledger_account(p_to_account);
  amount numeric;
  note text;
  out_id bigint;
  in_id bigint;
  earlier jsonb := public.attempt_answer(p_business_id, p_request_id, 'transfer_between_accounts');
BEGIN
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  IF from_account = to_account THEN
    RAISE EXCEPTION 'Source and destination accounts must be different' USING ERRCODE = '22023';
  END IF;
  IF from_account NOT IN ('cash', 'bank') OR to_account NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Transfers move money between cash and bank' USING ERRCODE = '22023';
  END IF;
  amount := public.ledger_amount(p_amount);
  note := public.ledger_note(p_note);
  PERFORM public.ledger_lock_balances(p_business_id);
  out_id := public.ledger_post(p_business_id, from_account, 'out', amount, 'transfer',
                               'To ' || public.ledger_title(to_account), 'transfer', NULL, note);
  in_id := public.ledger_post(p_business_id, to_account, 'in', amount, 'transfer',
                              'From ' || public.ledger_title(from_account), 'transfer', out_id, note);
  UPDATE public.account_ledger_entries SET reference_id = out_id, created_by = uid WHERE id IN (out_id, in_id);
  RETURN public.attempt_answered(p_business_id, p_request_id, 'transfer_between_accounts',
                                 jsonb_build_object('from_entry_id', out_id, 'to_entry_id', in_id));
END
$$;

REVOKE ALL ON FUNCTION public.ledger_lock_balances(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_post(uuid, text, text, numeric, text, text, text, bigint, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_post_all(uuid, text[], text[], numeric[], text, text, text, bigint, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_remove(uuid, text, bigint[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_signed(text, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.money_text(numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.paise(numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.same_paise(numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_account(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_amount(numeric, boolean) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_note(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_require_access(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_set_opening_tax(uuid, text, numeric, numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.ledger_title(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_account_manual_entry(text, text, numeric, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_account_manual_entry(bigint, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.set_opening_balance(text, numeric, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.set_opening_input_tax_credit(numeric, numeric, numeric, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.set_opening_output_tax_liability(numeric, numeric, numeric, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.transfer_between_accounts(text, text, numeric, text, uuid, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_account_manual_entry(text, text, numeric, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_account_manual_entry(bigint, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.set_opening_balance(text, numeric, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.set_opening_input_tax_credit(numeric, numeric, numeric, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.set_opening_output_tax_liability(numeric, numeric, numeric, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.transfer_between_accounts(text, text, numeric, text, uuid, uuid) TO authenticated;
