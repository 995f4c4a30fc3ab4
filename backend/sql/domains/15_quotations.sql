-- Quotations.

-- The quotation functions the application calls: get_next_quotation_number_for_business,
-- create_quotation, update_quotation, delete_quotation and set_quotation_status. Each runs with
-- its owner's rights, checks the caller against "p_business_id" (an active membership and
-- "create_quotation"; the owner and "full_control" members hold every key), finds every row it
-- touches inside that business, and does all of its work in its one transaction or none of it.
--
-- Numbers: prefix "-" the number with at least four digits (QT-0001, QT-12346), the next being
-- the larger of the series' current number + 1 and its starting number, as the editor previews
-- it. The profile row stays locked until the quotation commits, so concurrent creates take
-- numbers one after the other; a number the business already uses is skipped.

-- Two rules of the quotation functions (0181), kept by the server whatever the client:
-- - a converted quotation is not deleted: its invoice names it as its source, and deleting it
--   would leave the invoice pointing at nothing. Deleting the invoice frees it first.
-- - "sent" follows only a draft: a share or a "Mark Sent" seen on a stale draft must not turn an
--   accepted (or rejected) quotation back into a sent one.
-- Both refusals are conflicts (23505, as the "already converted" refusals), so a client can tell
-- them from faults.

-- The quotation functions the application calls: get_next_quotation_number_for_business,
-- create_quotation, update_quotation, delete_quotation and set_quotation_status. Each runs with
-- its owner's rights, checks the caller against "p_business_id" (an active membership and
-- "create_quotation"; the owner and "full_control" members hold every key), finds every row it
-- touches inside that business, and does all of its work in its one transaction or none of it.
--
-- Numbers: prefix "-" the number with at least four digits (QT-0001, QT-12346), the next being
-- the larger of the series' current number + 1 and its starting number, as the editor previews
-- it. The profile row stays locked until the quotation commits, so concurrent creates take
-- numbers one after the other; a number the business already uses is skipped.

-- Issues the next number of the business's quotation series and raises the counter to it.
CREATE OR REPLACE FUNCTION public.quotation_issue_number(p_business_id uuid) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  profile public.business_profiles;
BEGIN
  SELECT * INTO profile FROM public.business_profiles WHERE business_id = p_business_id FOR UPDATE;
  RETURN public.document_issue_number(p_business_id, profile.id, 'quotations', 'quotation_number',
                                      'quotation_current_number',
                                      coalesce(nullif(btrim(profile.quotation_prefix), ''), 'QT') || '-',
                                      greatest(coalesce(profile.quotation_current_number, 0) + 1,
                                               coalesce(profile.quotation_start_number, 1), 1));
END
$$;

-- After a typed number: the counter rises to the number's trailing digits, never falls.
CREATE OR REPLACE FUNCTION public.quotation_sync_counter(p_business_id uuid, p_number text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  digits text := substring(p_number FROM '(\d+)$');
BEGIN
  IF digits IS NULL OR length(ltrim(digits, '0')) > 18 THEN
    RETURN;
  END IF;
  PERFORM set_config('zentu.numbering', 'issuing', true);
  UPDATE public.business_profiles
     SET quotation_current_number = digits::bigint
   WHERE business_id = p_business_id AND quotation_current_number < digits::bigint;
  PERFORM set_config('zentu.numbering', '', true);
END
$$;

-- The header fields of "p_quotation" that the application decides. Number, status, converted
-- invoice, creator and times are the database's.
CREATE OR REPLACE FUNCTION public.quotation_read_header(p_quotation jsonb) RETURNS public.quotations
LANGUAGE plpgsql STABLE AS $$
DECLARE
  header public.quotations;
  validity_text text;
  date_text text;
BEGIN
  IF jsonb_typeof(p_quotation) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Quotation details must be one JSON object' USING ERRCODE = '22023';
  END IF;
  header := jsonb_populate_record(NULL::public.quotations, public.document_customer_snapshot(p_quotation));
  header.notes := btrim(public.invoice_json_text(p_quotation, 'notes', '', 5000));
  header.terms_and_conditions := btrim(public.invoice_json_text(p_quotation, 'terms_and_conditions', '', 10000));
  header.subtotal := public.invoice_json_amount(p_quotation, 'subtotal');
  header.tax_amount := public.invoice_json_amount(p_quotation, 'tax_amount');
  header.grand_total := public.invoice_json_amount(p_quotation, 'grand_total');

  validity_text := btrim(public.invoice_json_text(p_quotation, 'validity_date', '', 10));
  IF validity_text <> '' THEN
    BEGIN
      IF validity_text !~ '^\d{4}-\d{2}-\d{2}$' THEN
        RAISE EXCEPTION USING ERRCODE = '22007';
      END IF;
      header.validity_date := to_date(validity_text, 'YYYY-MM-DD');
      IF to_char(header.validity_date, 'YYYY-MM-DD') <> validity_text THEN
        RAISE EXCEPTION USING ERRCODE = '22007';
      END IF;
    EXCEPTION WHEN others THEN
      RAISE EXCEPTION 'Validity date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END;
  END IF;

  date_text := btrim(public.invoice_json_text(p_quotation, 'quotation_date', '', 64));
  IF date_text <> '' THEN
    BEGIN
      header.quotation_date := date_text::timestamptz;
    EXCEPTION WHEN others THEN
      RAISE EXCEPTION 'Quotation date must be an ISO-8601 instant' USING ERRCODE = '22023';
    END;
    IF header.quotation_date NOT BETWEEN '1900-01-01' AND '3000-01-01' THEN
      RAISE EXCEPTION 'Quotation date must be an ISO-8601 instant' USING ERRCODE = '22023';
    END IF;
  END IF;
  RETURN header;
END
$$;

-- Money to the paisa, as invoices take it (0210, 0220, 0221): a line's price is rounded as it
-- enters, its total must be its price times its quantity (with the tax added on top of an
-- exclusive price) within less than a paisa, and it is stored to the paisa. The header is
-- checked against the lines in whole paise and stored as the lines give it (quotation_figures);
-- a figure that does not match is refused, naming the figure and what the lines give. Before,
-- the header and the lines were stored as sent, checked only to within a paisa of each other.
--
-- The header's figures are the lines' exact figures each rounded once: the grand total the sum
-- of the lines' totals, the tax the sum of what each line's total holds at its rate, the
-- subtotal the rest. That is what the quotation editor (QuotationPricing) shows and what the PDF
-- the customer gets says; summing the lines' rounded totals would give a paisa more or less
-- whenever two lines end in half a paisa. A quotation keeps one tax per line, never split into
-- CGST and SGST: a line is taxed at its total rate, whatever parts it carries.

-- The lines of "p_lines", in order, as rows not yet stored: each price to the paisa and each
-- total to the paisa, once checked against the price, quantity and rate.
CREATE OR REPLACE FUNCTION public.quotation_read_lines(p_lines jsonb) RETURNS public.quotation_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  entry jsonb;
  line public.quotation_lines;
  lines public.quotation_lines[] := '{}';
  line_no integer := 0;
  exact numeric;
BEGIN
  FOR entry IN SELECT e FROM public.document_line_entries(p_lines, 'quotation', 'At least one quotation item is required') AS e
  LOOP
    line_no := line_no + 1;
    line := jsonb_populate_record(NULL::public.quotation_lines, public.line_tax_snapshot(entry));
    line.sell_price_snapshot := public.invoice_json_money(entry, 'sell_price_snapshot');
    line.quantity := public.line_quantity(entry);
    IF coalesce(jsonb_typeof(entry -> 'no_tax'), 'null') = 'null' THEN
      line.no_tax := false;
    ELSIF jsonb_typeof(entry -> 'no_tax') = 'boolean' THEN
      line.no_tax := (entry ->> 'no_tax')::boolean;
    ELSE
      RAISE EXCEPTION '"no_tax" must be true or false' USING ERRCODE = '22023';
    END IF;
    exact := public.quotation_line_exact_total(line);
    IF NOT public.purchase_same_amount(public.invoice_json_amount(entry, 'line_total'), exact) THEN
      RAISE EXCEPTION 'Line % (%): the line total does not match its price, quantity and tax (it is %)', line_no,
        line.item_name_snapshot, public.money_text(exact) USING ERRCODE = '22023';
    END IF;
    line.line_total := public.tax_to_paisa(exact);
    lines := lines || line;
  END LOOP;
  RETURN lines;
END
$$;

-- A line's exact total: its price times its quantity, with its rate added on top of an
-- exclusive price.
CREATE OR REPLACE FUNCTION public.quotation_line_exact_total(p_line public.quotation_lines) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_line.sell_price_snapshot * p_line.quantity
         * CASE WHEN p_line.pricing_mode_snapshot = 'exclusive' AND p_line.tax_total_rate_snapshot > 0
                THEN 1 + p_line.tax_total_rate_snapshot / 100 ELSE 1 END
$$;

-- The figures of a quotation's lines, from each line's price, quantity and rate: the exact
-- grand total, tax and taxable value ("exact_*", to check what a client sent against), and the
-- header as stored: the grand total and the tax each to the paisa, the subtotal the rest.
CREATE OR REPLACE FUNCTION public.quotation_figures(p_lines public.quotation_lines[], OUT subtotal numeric,
                                                    OUT tax_amount numeric, OUT grand_total numeric,
                                                    OUT exact_subtotal numeric, OUT exact_tax numeric,
                                                    OUT exact_total numeric)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  SELECT coalesce(sum(t.total), 0),
         coalesce(sum(CASE WHEN t.rate > 0 THEN t.total * t.rate / (100 + t.rate) ELSE 0 END), 0)
    INTO exact_total, exact_tax
    FROM (SELECT public.quotation_line_exact_total(l) AS total, l.tax_total_rate_snapshot AS rate
            FROM unnest(p_lines) AS l) t;
  exact_subtotal := exact_total - exact_tax;
  grand_total := public.tax_to_paisa(exact_total);
  tax_amount := public.tax_to_paisa(exact_tax);
  subtotal := grand_total - tax_amount;
END
$$;

-- The header's figures as sent must be the lines', in whole paise.
CREATE OR REPLACE FUNCTION public.quotation_check_totals(p_header public.quotations, p_lines public.quotation_lines[]) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  figures record;
BEGIN
  SELECT * INTO figures FROM public.quotation_figures(p_lines);
  IF NOT public.same_paise(p_header.grand_total, figures.exact_total) THEN
    RAISE EXCEPTION 'The grand total does not match the lines of the quotation (they add up to %)',
      public.money_text(figures.grand_total) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.tax_amount, figures.exact_tax) THEN
    RAISE EXCEPTION 'The tax amount does not match the lines of the quotation (their tax is %)',
      public.money_text(figures.tax_amount) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.subtotal, figures.exact_subtotal) THEN
    RAISE EXCEPTION 'The subtotal does not match the lines of the quotation (it is %)',
      public.money_text(public.tax_to_paisa(figures.exact_subtotal)) USING ERRCODE = '22023';
  END IF;
END
$$;

-- The header with the figures its lines give, as stored.
CREATE OR REPLACE FUNCTION public.quotation_totals(p_header public.quotations, p_lines public.quotation_lines[])
RETURNS public.quotations
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  totalled public.quotations := p_header;
BEGIN
  SELECT f.subtotal, f.tax_amount, f.grand_total INTO totalled.subtotal, totalled.tax_amount, totalled.grand_total
    FROM public.quotation_figures(p_lines) AS f;
  RETURN totalled;
END
$$;

CREATE OR REPLACE FUNCTION public.quotation_store_lines(p_business_id uuid, p_quotation_id bigint,
                                             p_lines public.quotation_lines[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM unnest(p_lines) AS l
              WHERE l.item_id IS NOT NULL
                AND NOT EXISTS (SELECT 1 FROM public.items i WHERE i.id = l.item_id AND i.business_id = p_business_id)) THEN
    RAISE EXCEPTION 'Item not found in this business' USING ERRCODE = '23503';
  END IF;
  INSERT INTO public.quotation_lines (business_id, quotation_id, item_id, item_name_snapshot, sku_snapshot,
                                      hsn_code_snapshot, unit_of_measure_snapshot, tax_label_snapshot,
                                      tax_category_snapshot, tax_total_rate_snapshot, cgst_rate_snapshot,
                                      sgst_rate_snapshot, igst_rate_snapshot, vat_rate_snapshot,
                                      pricing_mode_snapshot, sell_price_snapshot, quantity, line_total, no_tax)
  SELECT p_business_id, p_quotation_id, l.item_id, l.item_name_snapshot, l.sku_snapshot, l.hsn_code_snapshot,
         l.unit_of_measure_snapshot, l.tax_label_snapshot, l.tax_category_snapshot, l.tax_total_rate_snapshot,
         l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.igst_rate_snapshot, l.vat_rate_snapshot,
         l.pricing_mode_snapshot, l.sell_price_snapshot, l.quantity, l.line_total, l.no_tax
    FROM unnest(p_lines) WITH ORDINALITY AS l
   ORDER BY ordinality;
END
$$;

-- The next quotation number of the business, issued: the counter takes it.
CREATE OR REPLACE FUNCTION public.get_next_quotation_number_for_business(p_business_id uuid) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_quotation', 'You do not have permission to create quotations');
  RETURN public.quotation_issue_number(p_business_id);
END
$$;

-- A new quotation, in "draft", numbered by the series unless "p_manual_number" is given (a typed
-- number raises the counter to its trailing digits). Answers {"quotation_id", "quotation_number"}.
-- A number the business already uses fails on ux_quotations_business_number.
CREATE OR REPLACE FUNCTION public.create_quotation(p_quotation jsonb, p_lines jsonb, p_manual_number text DEFAULT NULL,
                                        p_business_id uuid DEFAULT NULL, p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_quotation',
                                            'You do not have permission to create quotations');
  header public.quotations := public.quotation_read_header(p_quotation);
  lines public.quotation_lines[] := public.quotation_read_lines(p_lines);
  manual text := btrim(coalesce(p_manual_number, ''));
  earlier jsonb := public.attempt_answer(p_business_id, p_request_id, 'create_quotation');
BEGIN
  -- Sent again under its attempt (22_attempts.sql): the quotation the first send stored.
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  PERFORM public.quotation_check_totals(header, lines);
  header := public.quotation_totals(header, lines);
  IF char_length(manual) > 100 THEN
    RAISE EXCEPTION 'A quotation number has at most 100 characters' USING ERRCODE = '22023';
  END IF;
  IF manual = '' THEN
    header.quotation_number := public.quotation_issue_number(p_business_id);
  ELSE
    header.quotation_number := manual;
  END IF;

  INSERT INTO public.quotations (business_id, quotation_number, status, customer_id, customer_name, customer_phone,
                                 customer_address, customer_state, customer_tax_id, quotation_date, validity_date,
                                 subtotal, tax_amount, grand_total, notes, terms_and_conditions,
                                 created_by_name, created_by_user_id)
  VALUES (p_business_id, header.quotation_number, 'draft', header.customer_id, header.customer_name,
          header.customer_phone, header.customer_address, header.customer_state, header.customer_tax_id,
          coalesce(header.quotation_date, now()), header.validity_date, header.subtotal, header.tax_amount,
          header.grand_total, header.notes, header.terms_and_conditions,
          public.invoice_actor_name(p_business_id), uid)
  RETURNING * INTO header;
  PERFORM public.quotation_store_lines(p_business_id, header.id, lines);
  IF manual <> '' THEN
    PERFORM public.quotation_sync_counter(p_business_id, manual);
  END IF;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'create_quotation',
                                 jsonb_build_object('quotation_id', header.id, 'quotation_number', header.quotation_number));
END
$$;

-- Rewrites a quotation's header and replaces its lines. Its number, status and creator stay; a
-- converted quotation is not changed.
CREATE OR REPLACE FUNCTION public.update_quotation(p_quotation_id bigint, p_quotation jsonb, p_lines jsonb,
                                        p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.quotations;
  header public.quotations;
  lines public.quotation_lines[];
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_quotation', 'You do not have permission to edit quotations');
  header := public.quotation_read_header(p_quotation);
  lines := public.quotation_read_lines(p_lines);
  PERFORM public.quotation_check_totals(header, lines);
  header := public.quotation_totals(header, lines);
  stored := public.business_row_locked(NULL::public.quotations, p_business_id, p_quotation_id, 'Quotation not found');
  IF stored.status = 'converted' THEN
    RAISE EXCEPTION 'A converted quotation cannot be changed' USING ERRCODE = '23505';
  END IF;
  UPDATE public.quotations
     SET customer_id = header.customer_id, customer_name = header.customer_name,
         customer_phone = header.customer_phone, customer_address = header.customer_address,
         customer_state = header.customer_state, customer_tax_id = header.customer_tax_id,
         quotation_date = coalesce(header.quotation_date, stored.quotation_date),
         validity_date = header.validity_date, subtotal = header.subtotal, tax_amount = header.tax_amount,
         grand_total = header.grand_total, notes = header.notes, terms_and_conditions = header.terms_and_conditions
   WHERE id = stored.id;
  DELETE FROM public.quotation_lines WHERE quotation_id = stored.id;
  PERFORM public.quotation_store_lines(p_business_id, stored.id, lines);
  RETURN jsonb_build_object('quotation_id', stored.id, 'quotation_number', stored.quotation_number);
END
$$;

-- Two rules of the quotation functions (0181), kept by the server whatever the client:
-- - a converted quotation is not deleted: its invoice names it as its source, and deleting it
--   would leave the invoice pointing at nothing. Deleting the invoice frees it first.
-- - "sent" follows only a draft: a share or a "Mark Sent" seen on a stale draft must not turn an
--   accepted (or rejected) quotation back into a sent one.
-- Both refusals are conflicts (23505, as the "already converted" refusals), so a client can tell
-- them from faults.

-- Removes a quotation with its lines; a converted quotation is refused. One already gone is no
-- failure.
CREATE OR REPLACE FUNCTION public.delete_quotation(p_quotation_id bigint, p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.quotations;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_quotation', 'You do not have permission to delete quotations');
  SELECT * INTO stored FROM public.quotations WHERE id = p_quotation_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RETURN jsonb_build_object('quotation_id', p_quotation_id, 'deleted', false);
  END IF;
  IF stored.status = 'converted' OR stored.converted_invoice_id IS NOT NULL THEN
    RAISE EXCEPTION 'A converted quotation cannot be deleted: its invoice was made from it'
      USING ERRCODE = '23505', HINT = 'Delete the invoice first to free the quotation.';
  END IF;
  DELETE FROM public.quotations WHERE id = stored.id;
  RETURN jsonb_build_object('quotation_id', p_quotation_id, 'deleted', true);
END
$$;

-- The user's status changes: "draft", "sent" (only from "draft"), "accepted", "rejected".
-- "converted" is set only by create_invoice, and a converted quotation keeps it.
CREATE OR REPLACE FUNCTION public.set_quotation_status(p_quotation_id bigint, p_status text, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.quotations;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_quotation', 'You do not have permission to edit quotations');
  IF p_status IS NULL OR p_status NOT IN ('draft', 'sent', 'accepted', 'rejected') THEN
    RAISE EXCEPTION 'Status must be draft, sent, accepted or rejected' USING ERRCODE = '22023';
  END IF;
  stored := public.business_row_locked(NULL::public.quotations, p_business_id, p_quotation_id, 'Quotation not found');
  IF stored.status = 'converted' THEN
    RAISE EXCEPTION 'This quotation has already been converted to an invoice' USING ERRCODE = '23505';
  END IF;
  IF p_status = 'sent' AND stored.status IS DISTINCT FROM 'draft' THEN
    RAISE EXCEPTION 'Only a draft quotation can be marked sent: this one is already %', stored.status
      USING ERRCODE = '23505';
  END IF;
  UPDATE public.quotations SET status = p_status WHERE id = stored.id;
  RETURN jsonb_build_object('quotation_id', stored.id, 'status', p_status);
END
$$;

REVOKE ALL ON FUNCTION public.quotation_check_totals(public.quotations, public.quotation_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_figures(public.quotation_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_line_exact_total(public.quotation_lines) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_totals(public.quotations, public.quotation_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_issue_number(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_read_header(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_read_lines(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_store_lines(uuid, bigint, public.quotation_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.quotation_sync_counter(uuid, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_quotation(jsonb, jsonb, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_quotation(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_next_quotation_number_for_business(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.set_quotation_status(bigint, text, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_quotation(bigint, jsonb, jsonb, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_quotation(jsonb, jsonb, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_quotation(bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_next_quotation_number_for_business(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.set_quotation_status(bigint, text, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_quotation(bigint, jsonb, jsonb, uuid) TO authenticated;

CREATE OR REPLACE TRIGGER quotation_lines_05_business_row BEFORE INSERT OR UPDATE ON public.quotation_lines
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

-- Quotation headers are read by every member (the customer directory shows a customer's
-- documents); their lines follow the header.
DROP POLICY IF EXISTS quotation_lines_read ON public.quotation_lines;
CREATE POLICY quotation_lines_read ON public.quotation_lines FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('create_quotation')));
