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
CREATE FUNCTION public.money_text(p_amount numeric) RETURNS text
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
CREATE FUNCTION public.paise(p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(p_amount * 100)
$$;

CREATE FUNCTION public.ledger_signed(p_direction text, p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_direction = 'in' THEN p_amount ELSE -p_amount END
$$;

-- Takes the business's balance rows (creating any that are missing) for the rest of the
-- transaction.
CREATE FUNCTION public.ledger_lock_balances(p_business_id uuid) RETURNS void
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
-- The caller holds the balance rows (ledger_lock_balances).
CREATE FUNCTION public.ledger_post(p_business_id uuid, p_account_type text, p_direction text, p_amount numeric,
                                   p_entry_source text, p_source_label text, p_reference_type text,
                                   p_reference_id bigint, p_note text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  direction text := p_direction;
  amount numeric := p_amount;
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
     SET balance = balance + public.ledger_signed(direction, amount)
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

-- Removes the entries that belong to the given rows (reference type and ids), takes their
-- effect off each balance, and recomputes the running balance of every later entry of those
-- accounts. The caller holds the balance rows.
CREATE FUNCTION public.ledger_remove(p_business_id uuid, p_reference_type text, p_reference_ids bigint[])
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

REVOKE ALL ON FUNCTION public.ledger_lock_balances(uuid),
  public.ledger_post(uuid, text, text, numeric, text, text, text, bigint, text),
  public.ledger_remove(uuid, text, bigint[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.money_text(numeric), public.paise(numeric), public.ledger_signed(text, numeric)
  FROM PUBLIC, anon, authenticated;
