-- An account's opening balance is one entry per account and business, and setting it sets it: the
-- first save creates the entry, a later save changes that entry's amount, and with it the balance
-- and the running balance of the entry and of every later entry of the account. Saving the amount
-- the entry already has changes nothing; saving 0 removes the entry. Before, a second opening
-- balance was refused, and one set after other postings added to them: the ledger's form, filled
-- with the current balance, doubled cash (319.01 became 638.02) on an untouched save.
--
-- The one-time opening GST amounts (set_opening_input_tax_credit, set_opening_output_tax_liability)
-- stay one-time: they are refused a second time.

CREATE UNIQUE INDEX account_ledger_entries_opening_key ON public.account_ledger_entries (business_id, account_type)
  WHERE reference_type = 'opening_balance';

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
