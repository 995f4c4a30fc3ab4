-- The credit book (udhar).

CREATE OR REPLACE FUNCTION public.udhar_money_account(p_account text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_account IS NULL OR btrim(p_account) NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Account must be cash or bank' USING ERRCODE = '22023';
  END IF;
  RETURN btrim(p_account);
END
$$;

-- A movement of a loan ("given", "taken", "received", "repaid") and its two postings: the money
-- into or out of cash or the bank, and the loan into or out of what is owed to the business
-- (receivable) or by it (liability). Answers {"udhar_entry_id", "transaction_id", "balance",
-- "status"}.
CREATE OR REPLACE FUNCTION public.udhar_move(p_business_id uuid, p_loan public.udhar_entries, p_type text,
                                             p_amount numeric, p_account text, p_note text, p_uid uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  opening boolean := p_type IN ('given', 'taken');
  label text := CASE p_type WHEN 'given' THEN 'Loan given to ' WHEN 'taken' THEN 'Loan taken from '
                            WHEN 'received' THEN 'Payment received from ' ELSE 'Repaid to ' END || p_loan.person_name;
  movement_id bigint;
BEGIN
  INSERT INTO public.udhar_transactions (business_id, udhar_entry_id, type, amount, source_account, note, created_by)
  VALUES (p_business_id, p_loan.id, p_type, p_amount, p_account, p_note, p_uid)
  RETURNING id INTO movement_id;
  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_post(p_business_id, p_account,
                             CASE WHEN p_type IN ('taken', 'received') THEN 'in' ELSE 'out' END, p_amount,
                             'udhar', p_loan.person_name, 'udhar_transaction', movement_id, label);
  PERFORM public.ledger_post(p_business_id,
                             CASE WHEN p_type IN ('given', 'received') THEN 'receivable' ELSE 'liability' END,
                             CASE WHEN opening THEN 'in' ELSE 'out' END, p_amount,
                             'udhar', p_loan.person_name, 'udhar_transaction', movement_id, label);
  RETURN jsonb_build_object('udhar_entry_id', p_loan.id, 'transaction_id', movement_id, 'balance', p_loan.balance,
                            'status', p_loan.status);
END
$$;

-- A new loan of p_type ("given" or "taken") with its first movement and postings.
CREATE OR REPLACE FUNCTION public.udhar_open(p_business_id uuid, p_type text, p_person_name text, p_amount numeric,
                                  p_account text, p_note text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.ledger_require_access(p_business_id);
  person text := btrim(coalesce(p_person_name, ''));
  amount numeric;
  account text;
  note text;
  loan public.udhar_entries;
BEGIN
  IF person = '' THEN
    RAISE EXCEPTION 'Please enter the person''s name' USING ERRCODE = '22023';
  END IF;
  IF char_length(person) > 200 THEN
    RAISE EXCEPTION 'Name is too long (at most 200 characters)' USING ERRCODE = '22023';
  END IF;
  amount := public.ledger_amount(p_amount);
  account := public.udhar_money_account(p_account);
  note := public.ledger_note(p_note);
  INSERT INTO public.udhar_entries (business_id, person_name, entry_type, total_given, balance, note, created_by)
  VALUES (p_business_id, person, p_type, amount, amount, note, uid)
  RETURNING * INTO loan;
  RETURN public.udhar_move(p_business_id, loan, p_type, amount, account, note, uid);
END
$$;

-- A repayment ("repaid", on a loan taken) or a receipt ("received", on a loan given).
CREATE OR REPLACE FUNCTION public.udhar_settle(p_business_id uuid, p_type text, p_entry_id bigint, p_amount numeric,
                                    p_account text, p_note text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.ledger_require_access(p_business_id);
  amount numeric;
  account text;
  note text;
  loan public.udhar_entries;
  left_owed numeric;
BEGIN
  amount := public.ledger_amount(p_amount);
  account := public.udhar_money_account(p_account);
  note := public.ledger_note(p_note);
  loan := public.business_row_locked(NULL::public.udhar_entries, p_business_id, p_entry_id, 'Loan not found');
  IF p_type = 'repaid' AND loan.entry_type <> 'taken' THEN
    RAISE EXCEPTION 'Only borrowed money can be repaid' USING ERRCODE = '22023';
  END IF;
  IF p_type = 'received' AND loan.entry_type <> 'given' THEN
    RAISE EXCEPTION 'Payments are received only on money lent' USING ERRCODE = '22023';
  END IF;
  IF loan.status = 'settled' THEN
    RAISE EXCEPTION 'This loan is already settled' USING ERRCODE = 'P0001';
  END IF;
  IF public.paise(amount) > public.paise(loan.balance) THEN
    RAISE EXCEPTION 'Amount cannot exceed the outstanding balance' USING ERRCODE = '22023';
  END IF;
  left_owed := loan.balance - amount;
  UPDATE public.udhar_entries
     SET total_received = total_received + amount, balance = left_owed,
         status = CASE WHEN left_owed = 0 THEN 'settled' ELSE 'open' END
   WHERE id = loan.id
  RETURNING * INTO loan;
  RETURN public.udhar_move(p_business_id, loan, p_type, amount, account, note, uid);
END
$$;

-- Each takes "p_request_id", the attempt its client named (22_attempts.sql): sent again, the
-- money moves once and the first answer is given.
CREATE OR REPLACE FUNCTION public.give_udhar(p_person_name text, p_amount numeric, p_source_account text, p_note text DEFAULT '',
                                  p_business_id uuid DEFAULT NULL,
                                  p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(public.attempt_answer(p_business_id, p_request_id, 'give_udhar'),
                  public.attempt_answered(p_business_id, p_request_id, 'give_udhar',
                                          public.udhar_open(p_business_id, 'given', p_person_name, p_amount, p_source_account, p_note)))
$$;

CREATE OR REPLACE FUNCTION public.take_udhar(p_person_name text, p_amount numeric, p_received_in text, p_note text DEFAULT '',
                                  p_business_id uuid DEFAULT NULL,
                                  p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(public.attempt_answer(p_business_id, p_request_id, 'take_udhar'),
                  public.attempt_answered(p_business_id, p_request_id, 'take_udhar',
                                          public.udhar_open(p_business_id, 'taken', p_person_name, p_amount, p_received_in, p_note)))
$$;

CREATE OR REPLACE FUNCTION public.repay_udhar(p_udhar_entry_id bigint, p_amount numeric, p_paid_from text, p_note text DEFAULT '',
                                   p_business_id uuid DEFAULT NULL, p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(public.attempt_answer(p_business_id, p_request_id, 'repay_udhar'),
                  public.attempt_answered(p_business_id, p_request_id, 'repay_udhar',
                                          public.udhar_settle(p_business_id, 'repaid', p_udhar_entry_id, p_amount, p_paid_from, p_note)))
$$;

CREATE OR REPLACE FUNCTION public.receive_udhar_payment(p_udhar_entry_id bigint, p_amount numeric, p_received_in text,
                                             p_note text DEFAULT '', p_business_id uuid DEFAULT NULL,
                                             p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(public.attempt_answer(p_business_id, p_request_id, 'receive_udhar_payment'),
                  public.attempt_answered(p_business_id, p_request_id, 'receive_udhar_payment',
                                          public.udhar_settle(p_business_id, 'received', p_udhar_entry_id, p_amount, p_received_in, p_note)))
$$;

REVOKE ALL ON FUNCTION public.udhar_money_account(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.udhar_move(uuid, public.udhar_entries, text, numeric, text, text, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.udhar_open(uuid, text, text, numeric, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.udhar_settle(uuid, text, bigint, numeric, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.give_udhar(text, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.receive_udhar_payment(bigint, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.repay_udhar(bigint, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.take_udhar(text, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.give_udhar(text, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.receive_udhar_payment(bigint, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.repay_udhar(bigint, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.take_udhar(text, numeric, text, text, uuid, uuid) TO authenticated;

CREATE OR REPLACE TRIGGER udhar_entries_05_business_row BEFORE INSERT OR UPDATE ON public.udhar_entries
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER udhar_entries_90_touch BEFORE UPDATE ON public.udhar_entries
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER udhar_transactions_05_business_row BEFORE INSERT OR UPDATE ON public.udhar_transactions
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

DROP POLICY IF EXISTS udhar_entries_read ON public.udhar_entries;
CREATE POLICY udhar_entries_read ON public.udhar_entries FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS udhar_transactions_read ON public.udhar_transactions;
CREATE POLICY udhar_transactions_read ON public.udhar_transactions FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));
