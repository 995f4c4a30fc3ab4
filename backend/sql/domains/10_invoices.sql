-- Sales invoices: numbering, lines, stock taken, payments and their postings.

-- Invoice numbers. A tax invoice takes the next number of the business's GST series, a bill of
-- supply the next of its non-GST series: prefix "/" financial year "/" the number, written with
-- at least four digits (TAX/26-27/0001, BOS/26-27/0501, TAX/26-27/12345).
--
-- The next number is the larger of the series' current number + 1 and its starting number, as
-- the profile screen previews it. The profile row stays locked until the invoice commits, so two
-- invoices of one business are numbered one after the other; a number some invoice of the
-- business already carries is skipped, so no number is ever issued twice, whatever the counters
-- were set to. The counter only ever rises.

-- An invoice made from a quotation or a sales order marks its source in the same transaction:
-- the quotation becomes "converted" with the invoice's id, the order "completed" with the
-- invoice's id and number. A source that already has an invoice is refused, so pressing
-- convert twice (or from two windows) makes one invoice. create_invoice keeps everything it did
-- (0113), now as invoice_create, and takes the source as "p_quotation_id" or "p_order_id".
--
-- An online order (the store's pulled copy, "p_online_order_id") is claimed the same way: marked
-- converted with the invoice's id, refused with "Online order #<id> was already converted to an
-- invoice." when it was. Its lines that name no item carry no stock, as any such line.
--
-- Locking order: the source row first, then what invoice_create locks (items, profile,
-- balances); nothing else locks a source after those.

-- Tax to the paisa, one figure everywhere. A bill's tax is rounded once per tax group (category
-- and total rate), and a CGST/SGST pair divides that rounded total: CGST takes its share by the
-- rates to the nearest paisa (a half paisa going down) and SGST the rest, so with equal rates the
-- odd paisa is SGST's; IGST and VAT are the group's rounded amounts. Rounding each of CGST and
-- SGST on its own posted 45.76 + 45.76 = 91.52 for an invoice that shows 91.53 of tax.
--
-- The application (utils/TaxSplit, services/invoices/TaxGrouping) applies the same rule to the
-- same stored figures, so the summary, the printed invoice and the ledger agree.

-- An invoice is checked against its lines, as purchase bills are: each line's total must be its
-- price times its quantity (with the tax added when the price excludes it), and the header's
-- grand total, tax and subtotal must be the lines' by the tax rule of 0210 (tax rounded once per
-- tax group, CGST its share by the rates, SGST the rest). Only the grand total was checked before:
-- a line taxed at 18 % under a header tax of 0 was stored untaxed while the ledger posted its
-- CGST and SGST, and a line of 100 x 5 sent with a total of 1 was stored at a loss of 299.
--
-- Money to the paisa: a line's price is rounded as it enters and its total is stored to the paisa
-- (the figure on the printed line); the header stores the figures the lines give. A line's total
-- as sent may differ from the exact one by less than a paisa (a client working in floating point
-- or without rounding); the header's figures must be the lines' in whole paise.

-- A deleted invoice frees the quotation or sales order it was made from, in the same transaction:
-- the quotation goes back to "accepted" and the order to "open" (the only status an order has
-- before it is converted), both without their invoice, so each can be converted again, once.
-- Before, the quotation stayed "converted" and the order "completed" with no invoice behind them.
--
-- Locking order: the invoice row, then its sources, then what the delete locked before (items,
-- balances). A conversion locks the source first but refuses a source that is still converted
-- before it locks anything else, so the two never wait for each other in a circle.

-- Who may read a business's invoices: the owner, "full_control" and "create_invoice" members
-- (the billing section), and members who receive payments with "view_all_unpaid_invoices" (the
-- receive-payment section and the invoice detail it opens). Members who only collect what is
-- assigned to them read their invoices through the collection functions instead.
-- PL/pgSQL like the access sets: planned once a session, not again by every statement (every
-- policy check) that calls it.
CREATE OR REPLACE FUNCTION public.invoice_reader_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY SELECT public.permitted_business_ids('create_invoice')
  UNION
  SELECT m.business_id FROM public.business_memberships m
   WHERE m.user_id = (SELECT auth.uid()) AND m.status = 'active'
     AND 'receive_payment' = ANY (m.permissions) AND 'view_all_unpaid_invoices' = ANY (m.permissions);
END
$$;

-- Invoice numbers. A tax invoice takes the next number of the business's GST series, a bill of
-- supply the next of its non-GST series: prefix "/" financial year "/" the number, written with
-- at least four digits (TAX/26-27/0001, BOS/26-27/0501, TAX/26-27/12345).
--
-- The next number is the larger of the series' current number + 1 and its starting number, as
-- the profile screen previews it. The profile row stays locked until the invoice commits, so two
-- invoices of one business are numbered one after the other; a number some invoice of the
-- business already carries is skipped, so no number is ever issued twice, whatever the counters
-- were set to. The counter only ever rises.

-- The India financial year (April to March) of an instant, as "26-27".
CREATE OR REPLACE FUNCTION public.india_financial_year(p_at timestamptz) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  india_date date := ((p_at AT TIME ZONE 'UTC') + interval '5 hours 30 minutes')::date;
  first_year integer := extract(year FROM india_date)::integer
                        - CASE WHEN extract(month FROM india_date) < 4 THEN 1 ELSE 0 END;
BEGIN
  RETURN lpad((first_year % 100)::text, 2, '0') || '-' || lpad(((first_year + 1) % 100)::text, 2, '0');
END
$$;

-- Issues the next number of the invoice type's series and raises the series' counter to it.
CREATE OR REPLACE FUNCTION public.issue_invoice_number(p_business_id uuid, p_invoice_type text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  profile public.business_profiles;
  gst boolean := p_invoice_type = 'gst_invoice';
  prefix text;
  financial_year text;
  next_number bigint;
BEGIN
  SELECT * INTO profile FROM public.business_profiles WHERE business_id = p_business_id FOR UPDATE;
  IF profile.id IS NULL THEN
    RAISE EXCEPTION 'Business profile not found' USING ERRCODE = 'P0001';
  END IF;
  IF gst THEN
    prefix := coalesce(nullif(btrim(profile.gst_invoice_prefix), ''), 'TAX');
    financial_year := btrim(profile.gst_invoice_financial_year);
    next_number := greatest(profile.gst_invoice_current_number + 1, profile.gst_invoice_start_number, 1);
  ELSE
    prefix := coalesce(nullif(btrim(profile.non_gst_invoice_prefix), ''),
                       CASE WHEN profile.tax_system_enabled THEN 'BOS' ELSE 'INV' END);
    financial_year := btrim(profile.non_gst_invoice_financial_year);
    next_number := greatest(profile.non_gst_invoice_current_number + 1, profile.non_gst_invoice_start_number, 1);
  END IF;
  IF financial_year = '' THEN
    financial_year := public.india_financial_year(now());
  END IF;
  RETURN public.document_issue_number(p_business_id, profile.id, 'invoices', 'invoice_number',
                                      CASE WHEN gst THEN 'gst_invoice_current_number'
                                           ELSE 'non_gst_invoice_current_number' END,
                                      prefix || '/' || financial_year || '/', next_number);
END
$$;

-- A document number: its head (prefix and separators) and the number, written with at least
-- four digits.
CREATE OR REPLACE FUNCTION public.document_number_text(p_head text, p_number bigint) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_head || CASE WHEN p_number < 1000 THEN lpad(p_number::text, 4, '0') ELSE p_number::text END
$$;

-- Issues the first number from `p_next` up that no document of the business carries (in column
-- `p_column` of table `p_table`, written after `p_head`), and raises the profile's counter
-- `p_counter` to it. The caller holds the profile row; without a profile no counter is raised.
-- Raising a counter to a number just issued cannot put it below an issued number: the guard of
-- profile saves need not look through every document for it.
--
-- The numbered tables and counters are named in the statements themselves rather than put
-- together with format(): this runs while the business's numbering row is held, and statements
-- built at run time are planned anew on every call.
CREATE OR REPLACE FUNCTION public.document_issue_number(p_business_id uuid, p_profile_id bigint, p_table text,
                                                        p_column text, p_counter text, p_head text, p_next bigint)
RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  next_number bigint := p_next;
  issued text;
  taken boolean;
BEGIN
  -- Each table with its own counters; anything else, a missing name included, is refused.
  IF NOT coalesce((p_table, p_column, p_counter) IN (('invoices', 'invoice_number', 'gst_invoice_current_number'),
                                                      ('invoices', 'invoice_number', 'non_gst_invoice_current_number'),
                                                      ('purchase_bills', 'bill_number', 'purchase_bill_current_number'),
                                                      ('quotations', 'quotation_number', 'quotation_current_number')),
                  false) THEN
    RAISE EXCEPTION 'No numbering for %.% (%)', p_table, p_column, p_counter USING ERRCODE = '22023';
  END IF;
  -- "<> ''" names the condition of each table's unique index of numbers, so that the plan kept
  -- for any number still reads that index (an issued number is never blank).
  LOOP
    issued := public.document_number_text(p_head, next_number);
    IF p_table = 'invoices' THEN
      taken := EXISTS (SELECT 1 FROM public.invoices d
                        WHERE d.business_id = p_business_id AND d.invoice_number = issued AND d.invoice_number <> '');
    ELSIF p_table = 'purchase_bills' THEN
      taken := EXISTS (SELECT 1 FROM public.purchase_bills d
                        WHERE d.business_id = p_business_id AND d.bill_number = issued AND d.bill_number <> '');
    ELSE
      taken := EXISTS (SELECT 1 FROM public.quotations d
                        WHERE d.business_id = p_business_id AND d.quotation_number = issued
                          AND d.quotation_number <> '');
    END IF;
    EXIT WHEN NOT taken;
    next_number := next_number + 1;
  END LOOP;
  IF p_profile_id IS NOT NULL THEN
    PERFORM set_config('zentu.numbering', 'issuing', true);
    IF p_counter = 'gst_invoice_current_number' THEN
      UPDATE public.business_profiles SET gst_invoice_current_number = greatest(gst_invoice_current_number, next_number)
       WHERE id = p_profile_id;
    ELSIF p_counter = 'non_gst_invoice_current_number' THEN
      UPDATE public.business_profiles
         SET non_gst_invoice_current_number = greatest(non_gst_invoice_current_number, next_number)
       WHERE id = p_profile_id;
    ELSIF p_counter = 'purchase_bill_current_number' THEN
      UPDATE public.business_profiles
         SET purchase_bill_current_number = greatest(purchase_bill_current_number, next_number)
       WHERE id = p_profile_id;
    ELSE
      UPDATE public.business_profiles SET quotation_current_number = greatest(quotation_current_number, next_number)
       WHERE id = p_profile_id;
    END IF;
    PERFORM set_config('zentu.numbering', '', true);
  END IF;
  RETURN issued;
END
$$;

-- The invoice functions the application calls over the REST interface: create_invoice,
-- update_invoice, delete_invoice and pay_invoice. Each runs with its owner's rights, checks the
-- caller against the business named by "p_business_id" (an active membership, and the permission
-- key the action needs: the owner and "full_control" members hold every key), and finds every
-- row it touches inside that business. Each does all of its work in its one transaction, or,
-- when it refuses, none of it.
--
-- Locking order, shared with the stock functions (0042) and the ledger (0111): the invoice row,
-- then items in ascending id with their batches, then the business profile (numbering), then the
-- business's balance rows. Numbers and postings are taken last: the rows every invoice of the
-- business waits for are held only for the writing at the end.
--
-- An edit or delete holds its invoice row FOR NO KEY UPDATE (invoice_locked), not FOR UPDATE:
-- it still excludes every other change of the invoice, but not the share lock that a foreign key
-- takes on it when a row naming the invoice is written. A purchase bill edit writes such rows
-- after it has locked its items (it moves what invoices took from its batches, and splits a
-- record that straddles two of them), so an invoice row held FOR UPDATE while its edit waited
-- for those items made each wait for the other, and one was cancelled as a deadlock.
--
-- Functions a document passes through are PL/pgSQL even where one SQL statement would do: an SQL
-- function that the calling query cannot take in (one with its owner's rights, one answering a
-- row, one that writes) has its body planned again on every call, where PL/pgSQL keeps its plans
-- for the session. invoice_figures spent three quarters of its time planning.
--
-- Money: amounts are kept as sent; comparisons of money with money are made in whole paise, so
-- that a due of 30.299999999999997 (three times 10.10) takes the 30.30 the screens show for it.
-- Ledger entries are posted in paise, so the receivable of a settled invoice comes back to
-- exactly nothing.

-- The invoice `p_invoice_id` of the business, held for an edit or delete that goes on to lock
-- its items: FOR NO KEY UPDATE (see the locking order above). Refused as "Invoice not found".
CREATE OR REPLACE FUNCTION public.invoice_locked(p_business_id uuid, p_invoice_id bigint) RETURNS public.invoices
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  locked public.invoices;
BEGIN
  SELECT * INTO locked FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id
     FOR NO KEY UPDATE;
  IF locked.id IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  RETURN locked;
END
$$;

-- The caller, refused unless signed in, in the business, and holding `p_permission`.
CREATE OR REPLACE FUNCTION public.invoice_require_access(p_business_id uuid, p_permission text, p_refusal text) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  IF NOT public.is_business_member(p_business_id) THEN
    RAISE EXCEPTION 'You do not have access to this business' USING ERRCODE = '42501';
  END IF;
  IF p_permission IS NOT NULL AND NOT public.has_business_permission(p_business_id, p_permission) THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '42501';
  END IF;
  RETURN uid;
END
$$;

-- The name the documents show for the caller: a member's name, "" for the owner.
CREATE OR REPLACE FUNCTION public.invoice_actor_name(p_business_id uuid) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN coalesce((SELECT btrim(m.member_name) FROM public.business_memberships m
                    WHERE m.business_id = p_business_id AND m.user_id = auth.uid()
                      AND m.status = 'active' AND m.role = 'member'), '');
END
$$;

-- pay_invoice's questions, answered now that assignments exist.
CREATE OR REPLACE FUNCTION public.invoice_assigned_for_collection(p_business_id uuid, p_invoice_id bigint,
                                                                  p_member uuid)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM public.invoice_collection_assignments a
                  WHERE a.business_id = p_business_id AND a.invoice_id = p_invoice_id AND a.member_id = p_member)
$$;

-- Who may record a payment: the owner and "full_control" members; members who receive
-- payments, when they may see every unpaid invoice or the invoice is assigned to them.
CREATE OR REPLACE FUNCTION public.invoice_may_collect(p_business_id uuid, p_invoice_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.has_business_permission(p_business_id, 'full_control')
      OR EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active'
                    AND 'receive_payment' = ANY (m.permissions)
                    AND ('view_all_unpaid_invoices' = ANY (m.permissions)
                         OR public.invoice_assigned_for_collection(p_business_id, p_invoice_id, auth.uid())))
$$;

-- A payment recorded by a member who does not run the business (no "full_control") is money in
-- that member's hands: it becomes their pending receipt until a manager marks it received. The
-- owner's and managers' own payments are theirs already.
CREATE OR REPLACE FUNCTION public.invoice_payment_collected(p_payment public.invoice_payments) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  member public.business_memberships;
BEGIN
  SELECT * INTO member FROM public.business_memberships m
   WHERE m.business_id = p_payment.business_id AND m.user_id = p_payment.collected_by_user_id
     AND m.role = 'member' AND m.status = 'active';
  IF member.id IS NULL OR 'full_control' = ANY (member.permissions) THEN
    RETURN;
  END IF;
  INSERT INTO public.collection_payment_receipts (business_id, invoice_id, payment_id, member_id, member_name,
                                                  amount, payment_mode, collected_at)
  VALUES (p_payment.business_id, p_payment.invoice_id, p_payment.id, member.user_id, btrim(member.member_name),
          p_payment.amount, p_payment.payment_mode, p_payment.created_at);
END
$$;

-- Readers of the JSON that the application sends. A key that is missing or null gives the
-- default; a value of the wrong kind is refused with the key's name.
CREATE OR REPLACE FUNCTION public.invoice_json_text(p_object jsonb, p_key text, p_default text, p_max_length integer)
RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value text;
BEGIN
  CASE jsonb_typeof(p_object -> p_key)
    WHEN 'string' THEN value := p_object ->> p_key;
    WHEN 'number', 'boolean' THEN value := (p_object -> p_key)::text;
    WHEN 'object', 'array' THEN RAISE EXCEPTION '"%" must be a text', p_key USING ERRCODE = '22023';
    ELSE RETURN p_default;
  END CASE;
  IF char_length(value) > p_max_length THEN
    RAISE EXCEPTION '"%" is too long (at most % characters)', p_key, p_max_length USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- An amount or a quantity: a JSON number, never negative, below a million crore.
CREATE OR REPLACE FUNCTION public.invoice_json_amount(p_object jsonb, p_key text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric := coalesce(public.json_number(p_object, p_key, '"%s" must be a number'), 0);
BEGIN
  IF value < 0 THEN
    RAISE EXCEPTION '"%" cannot be negative', p_key USING ERRCODE = '22023';
  END IF;
  IF value >= 1e13 THEN
    RAISE EXCEPTION '"%" is too large', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- An id: a whole JSON number from 1 up; missing or null gives NULL.
CREATE OR REPLACE FUNCTION public.invoice_json_id(p_object jsonb, p_key text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric := public.json_number(p_object, p_key, '"%s" must be a whole number');
BEGIN
  IF value <> trunc(value) OR value < 1 OR value > 9223372036854775807 THEN
    RAISE EXCEPTION '"%" must be a whole number', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value::bigint;
END
$$;

-- The id a client gave this attempt to store a document ("request_id"), NULL when it gave none.
CREATE OR REPLACE FUNCTION public.document_request_id(p_document jsonb) RETURNS uuid
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value jsonb := p_document -> 'request_id';
BEGIN
  IF value IS NULL OR jsonb_typeof(value) = 'null' THEN
    RETURN NULL;
  END IF;
  IF jsonb_typeof(value) <> 'string'
     OR value #>> '{}' !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RAISE EXCEPTION '"request_id" must be a UUID' USING ERRCODE = '22023';
  END IF;
  RETURN (value #>> '{}')::uuid;
END
$$;

-- A JSON number of an object as it stands, NULL when the key is missing or null; any other kind
-- of value is refused with `p_refusal`, where "%s" stands for the key.
CREATE OR REPLACE FUNCTION public.json_number(p_object jsonb, p_key text, p_refusal text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  CASE coalesce(jsonb_typeof(p_object -> p_key), 'null')
    WHEN 'null' THEN RETURN NULL;
    WHEN 'number' THEN RETURN (p_object ->> p_key)::numeric;
    ELSE RAISE EXCEPTION '%', format(p_refusal, p_key) USING ERRCODE = '22023';
  END CASE;
END
$$;

-- One of a few words; missing or null gives the default.
CREATE OR REPLACE FUNCTION public.invoice_json_choice(p_object jsonb, p_key text, p_default text, p_choices text[],
                                           p_refusal text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value text := public.invoice_json_text(p_object, p_key, p_default, 100);
BEGIN
  IF NOT value = ANY (p_choices) THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- The header fields of "p_invoice" that the application decides. Number, times, status, paid
-- and due amounts, costs and the creator are the database's and never read from it.
CREATE OR REPLACE FUNCTION public.invoice_read_header(p_invoice jsonb) RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  header public.invoices;
  due_text text;
BEGIN
  IF jsonb_typeof(p_invoice) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Invoice details must be one JSON object' USING ERRCODE = '22023';
  END IF;
  header := jsonb_populate_record(NULL::public.invoices, public.document_customer_snapshot(p_invoice));
  due_text := btrim(public.invoice_json_text(p_invoice, 'due_date', '', 10));
  IF due_text <> '' THEN
    IF due_text !~ '^\d{4}-\d{2}-\d{2}$' THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END IF;
    BEGIN
      header.due_date := to_date(due_text, 'YYYY-MM-DD');
    EXCEPTION WHEN others THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END;
    IF to_char(header.due_date, 'YYYY-MM-DD') <> due_text THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END IF;
  END IF;
  header.payment_mode := public.invoice_json_choice(p_invoice, 'payment_mode', 'cash', ARRAY['cash', 'bank', 'credit'],
                                                    'Payment mode must be cash, bank or credit');
  header.invoice_type := public.invoice_json_choice(p_invoice, 'invoice_type', 'gst_invoice',
                                                    ARRAY['gst_invoice', 'non_gst_invoice'],
                                                    'Invoice type must be gst_invoice or non_gst_invoice');
  header.subtotal := public.invoice_json_amount(p_invoice, 'subtotal');
  header.tax_amount := public.invoice_json_amount(p_invoice, 'tax_amount');
  header.grand_total := public.invoice_json_amount(p_invoice, 'grand_total');
  RETURN header;
END
$$;

-- The lines of a document as a client sends them ("p_lines"): a JSON array of one to 1000 objects,
-- checked before any line is read. `p_document` names the document in the refusals ("invoice").
CREATE OR REPLACE FUNCTION public.document_line_entries(p_lines jsonb, p_document text, p_empty_refusal text)
RETURNS SETOF jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF jsonb_typeof(p_lines) IS DISTINCT FROM 'array' OR jsonb_array_length(p_lines) = 0 THEN
    RAISE EXCEPTION '%', p_empty_refusal USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_lines) > 1000 THEN
    RAISE EXCEPTION '% % has at most 1000 lines', CASE WHEN p_document ~ '^[aeiou]' THEN 'An' ELSE 'A' END, p_document
      USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM jsonb_array_elements(p_lines) AS e WHERE jsonb_typeof(e.value) <> 'object') THEN
    RAISE EXCEPTION 'Every % line must be a JSON object', p_document USING ERRCODE = '22023';
  END IF;
  RETURN QUERY SELECT e.value FROM jsonb_array_elements(p_lines) WITH ORDINALITY AS e ORDER BY e.ordinality;
END
$$;

-- The customer's details of a sales document as a client sends them, as the columns that
-- invoices, quotations and orders share, for jsonb_populate_record.
CREATE OR REPLACE FUNCTION public.document_customer_snapshot(p_document jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  customer_id bigint := public.invoice_json_id(p_document, 'customer_id');
  customer_name text := btrim(public.invoice_json_text(p_document, 'customer_name', '', 500));
  customer_phone text := btrim(public.invoice_json_text(p_document, 'customer_phone', '', 100));
  customer_address text := btrim(public.invoice_json_text(p_document, 'customer_address', '', 2000));
  customer_state text := btrim(public.invoice_json_text(p_document, 'customer_state', '', 100));
  customer_tax_id text := btrim(public.invoice_json_text(p_document, 'customer_tax_id', '', 100));
BEGIN
  RETURN jsonb_build_object('customer_id', customer_id, 'customer_name', customer_name, 'customer_phone', customer_phone,
                            'customer_address', customer_address, 'customer_state', customer_state,
                            'customer_tax_id', customer_tax_id);
END
$$;

-- The item and tax snapshot of a document line as a client sends it: the columns that invoice,
-- quotation and purchase bill lines share, checked (a known tax category, rates of at most 100
-- percent, a pricing mode) and answered as those columns for jsonb_populate_record.
CREATE OR REPLACE FUNCTION public.line_tax_snapshot(p_entry jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  item_id bigint := public.invoice_json_id(p_entry, 'item_id');
  item_name text := public.invoice_json_text(p_entry, 'item_name_snapshot', '', 500);
  sku text := public.invoice_json_text(p_entry, 'sku_snapshot', '', 100);
  hsn_code text := public.invoice_json_text(p_entry, 'hsn_code_snapshot', '', 100);
  unit text := coalesce(nullif(btrim(public.invoice_json_text(p_entry, 'unit_of_measure_snapshot', '', 100)), ''),
                        'Piece');
  tax_label text := coalesce(nullif(btrim(public.invoice_json_text(p_entry, 'tax_label_snapshot', '', 500)), ''),
                             'No Tax');
  category text := public.invoice_json_choice(p_entry, 'tax_category_snapshot', '', ARRAY['', 'gst', 'vat'],
                                              'Tax category must be gst or vat');
  total_rate numeric := public.invoice_json_amount(p_entry, 'tax_total_rate_snapshot');
  cgst_rate numeric := public.invoice_json_amount(p_entry, 'cgst_rate_snapshot');
  sgst_rate numeric := public.invoice_json_amount(p_entry, 'sgst_rate_snapshot');
  igst_rate numeric := public.invoice_json_amount(p_entry, 'igst_rate_snapshot');
  vat_rate numeric := public.invoice_json_amount(p_entry, 'vat_rate_snapshot');
  pricing_mode text;
BEGIN
  IF greatest(total_rate, cgst_rate, sgst_rate, igst_rate, vat_rate) > 100 THEN
    RAISE EXCEPTION 'Tax rates are at most 100 percent' USING ERRCODE = '22023';
  END IF;
  pricing_mode := lower(btrim(public.invoice_json_text(p_entry, 'pricing_mode_snapshot', 'inclusive', 100)));
  IF pricing_mode NOT IN ('inclusive', 'exclusive') THEN
    RAISE EXCEPTION 'Pricing mode must be inclusive or exclusive' USING ERRCODE = '22023';
  END IF;
  RETURN jsonb_build_object('item_id', item_id, 'item_name_snapshot', item_name, 'sku_snapshot', sku,
                            'hsn_code_snapshot', hsn_code, 'unit_of_measure_snapshot', unit,
                            'tax_label_snapshot', tax_label, 'tax_category_snapshot', category,
                            'tax_total_rate_snapshot', total_rate, 'cgst_rate_snapshot', cgst_rate,
                            'sgst_rate_snapshot', sgst_rate, 'igst_rate_snapshot', igst_rate,
                            'vat_rate_snapshot', vat_rate, 'pricing_mode_snapshot', pricing_mode);
END
$$;

-- The quantity of a document line as a client sends it: a number above zero.
CREATE OR REPLACE FUNCTION public.line_quantity(p_entry jsonb) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  quantity numeric := public.invoice_json_amount(p_entry, 'quantity');
BEGIN
  IF quantity <= 0 THEN
    RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
  END IF;
  RETURN quantity;
END
$$;

-- The lines of "p_lines", in order, as rows not yet stored (no id, invoice or cost), each checked
-- against its price, quantity and rate: the price to the paisa, a taxed line with its category,
-- its parts making up its rate, and the line total within a paisa of price x quantity (times
-- 1 + rate for a price without tax), stored to the paisa.
--
-- The total rate prices the line and the parts are what is posted, so they must agree: a GST
-- rate is CGST and SGST of half each, or IGST of all of it; a VAT rate is VAT alone; a line
-- without a category has no rates. A GST 5 % line sent as CGST 14 + SGST 14 was stored and
-- posted at 28 %, and one sent without parts posted no tax.
CREATE OR REPLACE FUNCTION public.invoice_read_lines(p_lines jsonb) RETURNS public.invoice_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  entry jsonb;
  line public.invoice_lines;
  lines public.invoice_lines[] := '{}';
  line_no integer := 0;
  exact numeric;
BEGIN
  FOR entry IN SELECT e FROM public.document_line_entries(p_lines, 'invoice', 'Please add at least one item') AS e LOOP
    line_no := line_no + 1;
    line := jsonb_populate_record(NULL::public.invoice_lines, public.line_tax_snapshot(entry));
    line.sell_price_snapshot := public.invoice_json_money(entry, 'sell_price_snapshot');
    line.quantity := public.line_quantity(entry);
    IF line.tax_total_rate_snapshot > 0 AND line.tax_category_snapshot = '' THEN
      RAISE EXCEPTION 'Line % (%): a taxed line needs the tax category gst or vat', line_no, line.item_name_snapshot
        USING ERRCODE = '22023';
    END IF;
    IF NOT (CASE line.tax_category_snapshot
              WHEN 'gst' THEN line.vat_rate_snapshot = 0
                              AND ((line.cgst_rate_snapshot = line.sgst_rate_snapshot AND line.igst_rate_snapshot = 0
                                    AND line.cgst_rate_snapshot + line.sgst_rate_snapshot = line.tax_total_rate_snapshot)
                                   OR (line.cgst_rate_snapshot = 0 AND line.sgst_rate_snapshot = 0
                                       AND line.igst_rate_snapshot = line.tax_total_rate_snapshot))
              WHEN 'vat' THEN line.vat_rate_snapshot = line.tax_total_rate_snapshot
                              AND greatest(line.cgst_rate_snapshot, line.sgst_rate_snapshot, line.igst_rate_snapshot) = 0
              ELSE greatest(line.tax_total_rate_snapshot, line.cgst_rate_snapshot, line.sgst_rate_snapshot,
                            line.igst_rate_snapshot, line.vat_rate_snapshot) = 0
            END) THEN
      RAISE EXCEPTION 'Line % (%): its CGST, SGST, IGST and VAT rates do not make up its tax rate of %', line_no,
        line.item_name_snapshot, trim_scale(line.tax_total_rate_snapshot) || '%' USING ERRCODE = '22023';
    END IF;
    exact := line.sell_price_snapshot * line.quantity
             * CASE WHEN line.pricing_mode_snapshot = 'exclusive' AND line.tax_total_rate_snapshot > 0
                    THEN 1 + line.tax_total_rate_snapshot / 100 ELSE 1 END;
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

-- The taxable value of a stored line: its tax-inclusive total without the tax.
CREATE OR REPLACE FUNCTION public.invoice_line_taxable(p_line public.invoice_lines) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_line.tax_total_rate_snapshot > 0 AND p_line.tax_category_snapshot <> ''
              THEN p_line.line_total / (p_line.tax_total_rate_snapshot / 100 + 1)
              ELSE p_line.line_total END
$$;

-- A quantity as people write it: 3, 2.5 (no trailing zeros).
CREATE OR REPLACE FUNCTION public.invoice_quantity_text(p_quantity numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(p_quantity)::text
$$;

-- Locks the given items of the business in ascending id; refuses an id the business does not
-- have. Ids may repeat and may be null.
CREATE OR REPLACE FUNCTION public.invoice_lock_items(p_business_id uuid, p_item_ids bigint[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  locked integer;
BEGIN
  -- One statement: the rows are locked in the order the sort gives them.
  PERFORM 1 FROM public.items i
    WHERE i.business_id = p_business_id AND i.id = ANY (p_item_ids)
    ORDER BY i.id
      FOR UPDATE;
  GET DIAGNOSTICS locked = ROW_COUNT;
  IF locked < (SELECT count(DISTINCT x) FROM unnest(p_item_ids) AS x) THEN
    RAISE EXCEPTION 'Item not found' USING ERRCODE = 'P0001';
  END IF;
END
$$;

-- Refuses, naming the item, when the open batches hold less than the lines ask of it.
CREATE OR REPLACE FUNCTION public.invoice_check_stock(p_business_id uuid, p_lines public.invoice_lines[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  wanted record;
BEGIN
  FOR wanted IN
    SELECT l.item_id, sum(l.quantity) AS requested, i.name,
           (SELECT coalesce(sum(b.remaining_quantity), 0) FROM public.stock_batches b
             WHERE b.item_id = l.item_id AND b.business_id = p_business_id AND b.remaining_quantity > 0) AS available
      FROM unnest(p_lines) AS l
      JOIN public.items i ON i.id = l.item_id AND i.business_id = p_business_id
     WHERE l.item_id IS NOT NULL
     GROUP BY l.item_id, i.name
     ORDER BY l.item_id
  LOOP
    IF wanted.available < wanted.requested THEN
      RAISE EXCEPTION 'Insufficient stock for % (available %, requested %)', wanted.name,
        public.invoice_quantity_text(wanted.available), public.invoice_quantity_text(wanted.requested)
        USING ERRCODE = 'P0001';
    END IF;
  END LOOP;
END
$$;

-- Takes each line's stock, oldest batch first. The items are locked and their stock checked.
CREATE OR REPLACE FUNCTION public.invoice_take_stock(p_business_id uuid, p_lines public.invoice_lines[])
RETURNS public.invoice_stock_take[]
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  takes public.invoice_stock_take[];
  items bigint[] := ARRAY(SELECT DISTINCT l.item_id FROM unnest(p_lines) AS l WHERE l.item_id IS NOT NULL);
BEGIN
  IF cardinality(items) = 0 THEN
    RETURN '{}';
  END IF;
  PERFORM 1 FROM public.stock_batches b
    WHERE b.business_id = p_business_id AND b.item_id = ANY (items) AND b.remaining_quantity > 0
    ORDER BY b.id
      FOR UPDATE;
  -- Each line asks for a stretch of its item's units (after what earlier lines of the item asked
  -- for); each open batch holds a stretch of them, oldest first. A line takes from a batch where
  -- the two stretches overlap.
  SELECT coalesce(array_agg(ROW(d.line_no, d.item_id, b.id,
                                least(d.upto, b.upto) - greatest(d.upto - d.quantity, b.upto - b.remaining_quantity),
                                b.purchase_price)::public.invoice_stock_take
                            ORDER BY d.line_no, b.id), '{}')
    INTO takes
    FROM (SELECT l.ordinality AS line_no, l.item_id, l.quantity,
                 sum(l.quantity) OVER (PARTITION BY l.item_id ORDER BY l.ordinality) AS upto
            FROM unnest(p_lines) WITH ORDINALITY AS l
           WHERE l.item_id IS NOT NULL) d
    JOIN (SELECT b.id, b.item_id, b.remaining_quantity, b.purchase_price,
                 sum(b.remaining_quantity) OVER (PARTITION BY b.item_id ORDER BY b.id) AS upto
            FROM public.stock_batches b
           WHERE b.business_id = p_business_id AND b.item_id = ANY (items) AND b.remaining_quantity > 0) b
      ON b.item_id = d.item_id AND b.upto - b.remaining_quantity < d.upto AND b.upto > d.upto - d.quantity;
  UPDATE public.stock_batches s SET remaining_quantity = s.remaining_quantity - t.taken
    FROM (SELECT t.batch_id, sum(t.quantity) AS taken FROM unnest(takes) AS t GROUP BY t.batch_id) t
   WHERE s.id = t.batch_id;
  UPDATE public.items i
     SET stock = coalesce((SELECT sum(b.remaining_quantity) FROM public.stock_batches b
                            WHERE b.item_id = i.id AND b.remaining_quantity > 0), 0)
   WHERE i.id = ANY (items);
  RETURN takes;
END
$$;

-- Each line's cost (what its stock cost) and profit (its taxable value less that cost).
CREATE OR REPLACE FUNCTION public.invoice_cost_lines(p_lines public.invoice_lines[], p_takes public.invoice_stock_take[])
RETURNS public.invoice_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  costed public.invoice_lines[] := p_lines;
  n integer;
BEGIN
  FOR n IN 1 .. cardinality(costed) LOOP
    costed[n].cost_total := coalesce((SELECT sum(t.quantity * t.unit_cost) FROM unnest(p_takes) AS t
                                             WHERE t.line_no = n), 0);
    costed[n].profit_amount := trim_scale(public.invoice_line_taxable(costed[n]) - costed[n].cost_total);
  END LOOP;
  RETURN costed;
END
$$;

-- Stores the costed lines of the invoice in order, with the batches each took.
CREATE OR REPLACE FUNCTION public.invoice_store_lines(p_business_id uuid, p_invoice_id bigint, p_lines public.invoice_lines[],
                                           p_takes public.invoice_stock_take[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  -- One statement for the lines and their batches; the lines take their ids in line order, which
  -- is how the batches find theirs.
  WITH stored AS (
    INSERT INTO public.invoice_lines (business_id, invoice_id, item_id, item_name_snapshot, sku_snapshot,
                                      hsn_code_snapshot, unit_of_measure_snapshot, tax_label_snapshot,
                                      tax_category_snapshot, tax_total_rate_snapshot, cgst_rate_snapshot,
                                      sgst_rate_snapshot, igst_rate_snapshot, vat_rate_snapshot, pricing_mode_snapshot,
                                      sell_price_snapshot, quantity, line_total, cost_total, profit_amount)
    SELECT p_business_id, p_invoice_id, l.item_id, l.item_name_snapshot, l.sku_snapshot, l.hsn_code_snapshot,
           l.unit_of_measure_snapshot, l.tax_label_snapshot, l.tax_category_snapshot, l.tax_total_rate_snapshot,
           l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.igst_rate_snapshot, l.vat_rate_snapshot,
           l.pricing_mode_snapshot, l.sell_price_snapshot, l.quantity, l.line_total, l.cost_total, l.profit_amount
      FROM unnest(p_lines) WITH ORDINALITY AS l
     ORDER BY l.ordinality
    RETURNING id
  ), numbered AS (
    SELECT s.id, row_number() OVER (ORDER BY s.id) AS line_no FROM stored s
  )
  INSERT INTO public.invoice_line_batches (business_id, invoice_id, invoice_line_id, item_id, batch_id, quantity,
                                           unit_cost)
  SELECT p_business_id, p_invoice_id, n.id, t.item_id, t.batch_id, t.quantity, t.unit_cost
    FROM unnest(p_takes) WITH ORDINALITY AS t
    JOIN numbered n ON n.line_no = t.line_no
   ORDER BY t.ordinality;
END
$$;

-- Puts back into their batches what the invoice's lines took, and removes the lines. The items
-- are locked.
CREATE OR REPLACE FUNCTION public.invoice_release_lines(p_business_id uuid, p_invoice_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  items bigint[] := ARRAY(SELECT DISTINCT t.item_id FROM public.invoice_line_batches t
                           WHERE t.invoice_id = p_invoice_id AND t.business_id = p_business_id);
BEGIN
  UPDATE public.stock_batches s SET remaining_quantity = s.remaining_quantity + r.quantity
    FROM (SELECT t.batch_id, sum(t.quantity) AS quantity FROM public.invoice_line_batches t
           WHERE t.invoice_id = p_invoice_id AND t.business_id = p_business_id
           GROUP BY t.batch_id) r
   WHERE s.id = r.batch_id;
  UPDATE public.items i
     SET stock = coalesce((SELECT sum(b.remaining_quantity) FROM public.stock_batches b
                            WHERE b.item_id = i.id AND b.remaining_quantity > 0), 0)
   WHERE i.id = ANY (items);
  DELETE FROM public.invoice_lines WHERE invoice_id = p_invoice_id AND business_id = p_business_id;
END
$$;

-- Paid, due and status from the grand total, the payment mode and the amount received: a cash or
-- bank invoice is paid in full; a credit invoice is paid as far as what was received goes, and
-- paid in full once nothing is due in whole paise.
CREATE OR REPLACE FUNCTION public.invoice_settle(p_invoice public.invoices, p_received numeric) RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  SELECT s.paid_amount, s.due_amount, s.payment_status
    INTO p_invoice.paid_amount, p_invoice.due_amount, p_invoice.payment_status
    FROM public.document_settle(p_invoice.payment_mode, p_invoice.grand_total, p_received) AS s;
  RETURN p_invoice;
END
$$;

-- Paid, due and status of a sales invoice or a purchase bill from its payment mode, its grand
-- total and what was paid on it: cash and bank are paid in full; credit as far as the payments
-- go, and in full once nothing is due in whole paise.
CREATE OR REPLACE FUNCTION public.document_settle(p_payment_mode text, p_grand_total numeric, p_paid numeric,
                                                  OUT paid_amount numeric, OUT due_amount numeric,
                                                  OUT payment_status text)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  settled boolean := p_payment_mode <> 'credit' OR public.paise(p_grand_total - p_paid) <= 0;
BEGIN
  paid_amount := CASE WHEN settled THEN p_grand_total ELSE p_paid END;
  due_amount := CASE WHEN settled THEN 0 ELSE p_grand_total - p_paid END;
  payment_status := CASE WHEN settled THEN 'paid' WHEN public.paise(p_paid) > 0 THEN 'partial' ELSE 'unpaid' END;
END
$$;

-- What an invoice earned: its sales as the profit and loss counts them (a bill of supply's grand
-- total, any other invoice's subtotal, to the paisa) less what its stock cost; so the invoices'
-- profits add up to the period's gross profit. Its lines' profits, from unrounded taxable values,
-- would drift from it by paise over many invoices.
CREATE OR REPLACE FUNCTION public.invoice_profit(p_invoice public.invoices) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(CASE WHEN p_invoice.invoice_type = 'non_gst_invoice' THEN p_invoice.grand_total
                         ELSE p_invoice.subtotal END - p_invoice.total_cost)
$$;

-- The total cost of costed lines, the header's grand total, tax and subtotal taken from the
-- lines, and the profit they leave.
CREATE OR REPLACE FUNCTION public.invoice_totals(p_invoice public.invoices, p_lines public.invoice_lines[])
RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  totalled public.invoices := p_invoice;
BEGIN
  SELECT sum(l.cost_total) INTO totalled.total_cost FROM unnest(p_lines) AS l;
  SELECT f.subtotal, f.tax_amount, f.grand_total INTO totalled.subtotal, totalled.tax_amount, totalled.grand_total
    FROM public.invoice_figures(p_lines) AS f;
  totalled.total_profit := public.invoice_profit(totalled);
  RETURN totalled;
END
$$;

-- The payments of a sales invoice or a purchase bill ("invoice", "purchase_bill"); their ledger
-- entries are referenced as "<document>_payment".
CREATE OR REPLACE FUNCTION public.document_payment_ids(p_document text, p_id bigint) RETURNS SETOF bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT p.id FROM public.invoice_payments p WHERE p_document = 'invoice' AND p.invoice_id = p_id
  UNION ALL
  SELECT p.id FROM public.purchase_bill_payments p WHERE p_document = 'purchase_bill' AND p.purchase_bill_id = p_id
$$;

-- What was paid on a sales invoice or a purchase bill ("invoice", "purchase_bill").
CREATE OR REPLACE FUNCTION public.document_paid(p_document text, p_id bigint) RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN (SELECT coalesce(sum(p.amount), 0)
      FROM (SELECT i.amount FROM public.invoice_payments i WHERE p_document = 'invoice' AND i.invoice_id = p_id
            UNION ALL
            SELECT b.amount FROM public.purchase_bill_payments b
             WHERE p_document = 'purchase_bill' AND b.purchase_bill_id = p_id) p);
END
$$;

-- What was paid on a document that an edit gives `p_grand_total`: refused when the new total is
-- below it, in whole paise.
CREATE OR REPLACE FUNCTION public.document_paid_within(p_document text, p_id bigint, p_grand_total numeric)
RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  paid numeric := public.document_paid(p_document, p_id);
BEGIN
  IF public.paise(paid) > public.paise(p_grand_total) THEN
    RAISE EXCEPTION 'Edited grand total cannot be less than already % amount (%).',
      CASE WHEN p_document = 'invoice' THEN 'received' ELSE 'paid' END, public.money_text(paid) USING ERRCODE = '22023';
  END IF;
  RETURN paid;
END
$$;

-- What is left of what a document is owed on (an invoice's receivable, a bill's liability): its
-- own entries and its payments', as posted.
CREATE OR REPLACE FUNCTION public.document_owed_left(p_business_id uuid, p_document text, p_id bigint) RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN (SELECT coalesce(sum(public.ledger_signed(e.direction, e.amount)), 0)
      FROM public.account_ledger_entries e
     WHERE e.business_id = p_business_id
       AND e.account_type = CASE WHEN p_document = 'invoice' THEN 'receivable' ELSE 'liability' END
       AND ((e.reference_type = p_document AND e.reference_id = p_id)
            OR (e.reference_type = p_document || '_payment'
                AND e.reference_id IN (SELECT public.document_payment_ids(p_document, p_id)))));
END
$$;

-- Takes a document's and its payments' entries out of the ledger (later running balances follow).
CREATE OR REPLACE FUNCTION public.document_unpost(p_business_id uuid, p_document text, p_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_remove(p_business_id, p_document, ARRAY[p_id]);
  PERFORM public.ledger_remove(p_business_id, p_document || '_payment',
                               ARRAY(SELECT public.document_payment_ids(p_document, p_id)));
END
$$;

-- Posts a sales invoice or a purchase bill ("invoice", "purchase_bill") to the ledger anew from
-- what is stored: its own entries go, then its total goes to what is owed on credit, or else to
-- cash or bank for what its payments have not already settled (the rest to what is owed), and
-- its tax to the four tax accounts: output tax payable for a sale, input tax credit for a
-- purchase. Its payments keep their own entries.
CREATE OR REPLACE FUNCTION public.document_post(p_business_id uuid, p_document text, p_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  sale boolean := p_document = 'invoice';
  doc record;
  taxes record;
  settled numeric;
BEGIN
  IF sale THEN
    SELECT i.id, i.invoice_number AS number, 'Invoice ' || i.invoice_number AS title, i.customer_name AS party,
           i.payment_mode, i.grand_total
      INTO doc FROM public.invoices i WHERE i.id = p_id AND i.business_id = p_business_id;
  ELSIF p_document = 'purchase_bill' THEN
    SELECT b.id, b.bill_number AS number, 'Purchase Bill ' || b.bill_number AS title, b.supplier_name_snapshot AS party,
           b.payment_mode, b.grand_total
      INTO doc FROM public.purchase_bills b WHERE b.id = p_id AND b.business_id = p_business_id;
  ELSE
    RAISE EXCEPTION 'Unknown document to post: %', p_document USING ERRCODE = '22023';
  END IF;
  PERFORM public.ledger_remove(p_business_id, p_document, ARRAY[p_id]);
  -- Its own entries are gone: what is left is what its payments took out.
  IF doc.payment_mode <> 'credit' THEN
    settled := -public.document_owed_left(p_business_id, p_document, doc.id);
  END IF;
  IF sale THEN
    SELECT t.cgst, t.sgst, t.igst, t.vat INTO taxes FROM public.invoice_output_tax(doc.id) AS t;
  ELSE
    SELECT f.cgst, f.sgst, f.igst, f.vat INTO taxes
      FROM public.purchase_tax_figures((SELECT array_agg(l ORDER BY l.id) FROM public.purchase_bill_lines l
                                         WHERE l.purchase_bill_id = doc.id)) AS f;
  END IF;
  PERFORM public.document_post_entries(p_business_id, p_document, doc.id, doc.number, doc.title, doc.party,
                                       doc.payment_mode, doc.grand_total, coalesce(settled, 0), taxes.cgst,
                                       taxes.sgst, taxes.igst, taxes.vat);
END
$$;

-- The entries of a sales invoice or a purchase bill, posted in one go: its total to what is owed
-- on credit, or else to cash or bank for what its payments (`p_settled`) have not already settled
-- and the rest to what is owed; then its tax to the four tax accounts (output tax payable for a
-- sale, input tax credit for a purchase). The caller holds the balance rows and has taken out the
-- document's earlier entries.
CREATE OR REPLACE FUNCTION public.document_post_entries(p_business_id uuid, p_document text, p_id bigint,
                                                        p_number text, p_title text, p_party text,
                                                        p_payment_mode text, p_grand_total numeric,
                                                        p_settled numeric, p_cgst numeric, p_sgst numeric,
                                                        p_igst numeric, p_vat numeric)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  sale boolean := p_document = 'invoice';
  owed text := CASE WHEN p_document = 'invoice' THEN 'receivable' ELSE 'liability' END;
BEGIN
  PERFORM public.ledger_post_all(
    p_business_id,
    CASE WHEN p_payment_mode = 'credit' THEN ARRAY[owed] ELSE ARRAY[p_payment_mode, owed] END
      || CASE WHEN sale THEN ARRAY['output_cgst_payable', 'output_sgst_payable', 'output_igst_payable',
                                   'output_vat_payable']
              ELSE ARRAY['input_cgst_credit', 'input_sgst_credit', 'input_igst_credit', 'input_vat_credit'] END,
    CASE WHEN p_payment_mode = 'credit' THEN ARRAY['in'] ELSE ARRAY[CASE WHEN sale THEN 'in' ELSE 'out' END, 'in'] END
      || ARRAY['in', 'in', 'in', 'in'],
    CASE WHEN p_payment_mode = 'credit' THEN ARRAY[round(p_grand_total, 2)]
         ELSE ARRAY[round(p_grand_total, 2) - p_settled, p_settled] END
      || ARRAY[p_cgst, p_sgst, p_igst, p_vat],
    CASE WHEN sale THEN 'sales_invoice' ELSE 'purchase_bill' END, p_number, p_document, p_id,
    p_title || CASE WHEN p_party <> '' THEN ' - ' || p_party ELSE '' END);
END
$$;

-- A payment's postings: the amount into cash or the bank for a sale ("invoice"), out of it for a
-- purchase ("purchase_bill"), and out of what the document is owed on (receivable, liability).
-- The payment that settles the document (`p_settles`) takes out all that is left of that. The
-- caller holds the balance rows.
CREATE OR REPLACE FUNCTION public.document_post_payment(p_business_id uuid, p_document text, p_id bigint, p_number text,
                                                        p_settles boolean, p_payment_id bigint, p_mode text,
                                                        p_amount numeric, p_label text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  sale boolean := p_document = 'invoice';
  reference text := p_document || '_payment';
  taken numeric;
BEGIN
  -- The payment's own entries are not posted yet: what is left is the document's and earlier payments'.
  IF p_settles THEN
    taken := public.document_owed_left(p_business_id, p_document, p_id);
  ELSE
    taken := round(p_amount, 2);
  END IF;
  PERFORM public.ledger_post_all(p_business_id,
                                 ARRAY[p_mode, CASE WHEN sale THEN 'receivable' ELSE 'liability' END],
                                 ARRAY[CASE WHEN sale THEN 'in' ELSE 'out' END, 'out'],
                                 ARRAY[round(p_amount, 2), taken], reference, p_number, reference, p_payment_id,
                                 p_label);
END
$$;

CREATE OR REPLACE FUNCTION public.invoice_post_payment(p_invoice public.invoices, p_payment public.invoice_payments)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.document_post_payment(p_invoice.business_id, 'invoice', p_invoice.id, p_invoice.invoice_number,
                                       p_invoice.payment_status = 'paid', p_payment.id, p_payment.payment_mode,
                                       p_payment.amount,
                                       coalesce(nullif(btrim(p_payment.note), ''),
                                                'Payment received for invoice ' || p_invoice.invoice_number));
END
$$;

-- The header's grand total, tax and subtotal must be the lines', in whole paise.
CREATE OR REPLACE FUNCTION public.invoice_check_total(p_header public.invoices, p_lines public.invoice_lines[])
RETURNS void
LANGUAGE sql IMMUTABLE AS $$
  SELECT NULL::void FROM public.invoice_checked_figures(p_header, p_lines)
$$;

-- The figures of the lines (invoice_figures), once the header's have been checked against them.
-- A bill of supply (non-GST) has no taxed line: its lines' tax would be posted as output tax on
-- a bill that charges none.
CREATE OR REPLACE FUNCTION public.invoice_checked_figures(p_header public.invoices, p_lines public.invoice_lines[],
                                                          OUT subtotal numeric, OUT tax_amount numeric,
                                                          OUT grand_total numeric, OUT cgst numeric, OUT sgst numeric,
                                                          OUT igst numeric, OUT vat numeric)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  taxed record;
BEGIN
  IF p_header.invoice_type = 'non_gst_invoice' THEN
    SELECT l.ordinality AS line_no, l.item_name_snapshot AS name INTO taxed
      FROM unnest(p_lines) WITH ORDINALITY AS l
     WHERE l.tax_total_rate_snapshot > 0
     ORDER BY l.ordinality
     LIMIT 1;
    IF FOUND THEN
      RAISE EXCEPTION 'Line % (%): a non-GST bill carries no tax', taxed.line_no, taxed.name USING ERRCODE = '22023';
    END IF;
  END IF;
  SELECT f.subtotal, f.tax_amount, f.grand_total, f.cgst, f.sgst, f.igst, f.vat
    INTO subtotal, tax_amount, grand_total, cgst, sgst, igst, vat
    FROM public.invoice_figures(p_lines) AS f;
  IF public.paise(p_header.grand_total) <> public.paise(grand_total) THEN
    RAISE EXCEPTION 'The grand total does not match the lines of the invoice (they add up to %)',
      public.money_text(grand_total) USING ERRCODE = '22023';
  END IF;
  IF public.paise(p_header.tax_amount) <> public.paise(tax_amount) THEN
    RAISE EXCEPTION 'The tax amount does not match the lines of the invoice (their tax is %)',
      public.money_text(tax_amount) USING ERRCODE = '22023';
  END IF;
  IF public.paise(p_header.subtotal) <> public.paise(subtotal) THEN
    RAISE EXCEPTION 'The subtotal does not match the lines of the invoice (it is %)',
      public.money_text(subtotal) USING ERRCODE = '22023';
  END IF;
END
$$;

-- Function answers leave the figures out for those who may not see them.

-- The answer of create_invoice and update_invoice.
CREATE OR REPLACE FUNCTION public.invoice_answer(p_invoice public.invoices) RETURNS jsonb
LANGUAGE sql STABLE AS $$
  SELECT jsonb_build_object('invoice_id', p_invoice.id, 'invoice_number', p_invoice.invoice_number,
                            'payment_status', p_invoice.payment_status, 'paid_amount', p_invoice.paid_amount,
                            'due_amount', p_invoice.due_amount, 'grand_total', p_invoice.grand_total,
                            'created_at', p_invoice.created_at)
         || CASE WHEN public.figures_hidden(p_invoice.business_id) THEN '{}'::jsonb
                 ELSE jsonb_build_object('total_cost', p_invoice.total_cost, 'total_profit', p_invoice.total_profit) END
$$;

-- Creates an invoice with its lines, takes their stock and posts it; the amount collected at
-- once is taken to the paisa as it enters.
CREATE OR REPLACE FUNCTION public.invoice_create(p_invoice jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
  header public.invoices := public.invoice_read_header(p_invoice);
  lines public.invoice_lines[] := public.invoice_read_lines(p_lines);
  initial_amount numeric := 0;
  initial_mode text := 'cash';
  takes public.invoice_stock_take[];
  payment public.invoice_payments;
  figures record;
  actor text;
  queue bigint := hashtextextended(p_business_id::text, 1113);
BEGIN
  -- The lines' figures, worked out once: checked against the header's, stored in it and posted.
  SELECT * INTO figures FROM public.invoice_checked_figures(header, lines);
  header.subtotal := figures.subtotal;
  header.tax_amount := figures.tax_amount;
  header.grand_total := figures.grand_total;
  IF header.payment_mode = 'credit' THEN
    IF jsonb_typeof(p_invoice -> 'initial_paid_amount') = 'number' AND (p_invoice ->> 'initial_paid_amount')::numeric < 0 THEN
      RAISE EXCEPTION 'Collected amount cannot be negative' USING ERRCODE = '22023';
    END IF;
    initial_amount := public.invoice_json_money(p_invoice, 'initial_paid_amount');
    IF initial_amount > header.grand_total THEN
      RAISE EXCEPTION 'Collected amount cannot be greater than grand total' USING ERRCODE = '22023';
    END IF;
    initial_mode := public.invoice_json_choice(p_invoice, 'initial_payment_mode', 'cash', ARRAY['cash', 'bank'],
                                               'The collected amount goes into cash or bank');
  END IF;

  -- New invoices of a business take their stock one at a time, in the order they came, and leave
  -- that queue once they hold the numbering row: the next one's stock work runs beside this one's
  -- writing. Without the queue an invoice that waited for an item held by another went to the
  -- back of the numbering queue after it, and a few waited three or four turns (p99 at 8 tills
  -- about 100 ms against a median of 28). The queue is a session lock, which a failed
  -- transaction would keep: it is left on every way out, errors and cancels included. Taking and
  -- leaving it both lie inside the block, since a cancel can land as the lock is granted (it is
  -- then held though its call failed) or between any two statements. Its key is a 64-bit hash of
  -- the business, so that no business can be given an id that shares another's queue.
  BEGIN
    PERFORM pg_advisory_lock(queue);
    -- Stock first, so that the profile row (numbering) is held only for the writing that follows.
    PERFORM public.invoice_lock_items(p_business_id, ARRAY(SELECT l.item_id FROM unnest(lines) AS l));
    PERFORM public.invoice_check_stock(p_business_id, lines);
    takes := public.invoice_take_stock(p_business_id, lines);
    lines := public.invoice_cost_lines(lines, takes);
    SELECT sum(l.cost_total) INTO header.total_cost FROM unnest(lines) AS l;
    header.total_profit := public.invoice_profit(header);
    header := public.invoice_settle(header, initial_amount);
    -- Everything but the number is worked out before the numbering row is taken, so that the rows
    -- every invoice of the business waits for (numbering, balances) are held only for the writing.
    actor := public.invoice_actor_name(p_business_id);
    header.invoice_number := public.issue_invoice_number(p_business_id, header.invoice_type);
    PERFORM pg_advisory_unlock(queue);
  EXCEPTION WHEN OTHERS OR query_canceled THEN
    -- Left only if held: the error may have come before the lock was granted, or after it was left.
    PERFORM pg_advisory_unlock(queue)
       FROM pg_locks l
      WHERE l.locktype = 'advisory' AND l.pid = pg_backend_pid() AND l.granted AND l.objsubid = 1
        AND l.classid = ((queue >> 32) & 4294967295)::oid AND l.objid = (queue & 4294967295)::oid;
    RAISE;
  END;

  INSERT INTO public.invoices (business_id, invoice_number, customer_id, customer_name, customer_phone,
                               customer_address, customer_state, customer_tax_id, due_date, payment_mode,
                               invoice_type, payment_status, subtotal, tax_amount, grand_total, paid_amount,
                               due_amount, total_cost, total_profit, created_by_name, created_by_user_id,
                               request_id)
  VALUES (p_business_id, header.invoice_number, header.customer_id, header.customer_name, header.customer_phone,
          header.customer_address, header.customer_state, header.customer_tax_id, header.due_date,
          header.payment_mode, header.invoice_type, header.payment_status, header.subtotal, header.tax_amount,
          header.grand_total, header.paid_amount, header.due_amount, header.total_cost, header.total_profit,
          actor, uid, public.document_request_id(p_invoice))
  RETURNING * INTO header;
  PERFORM public.invoice_store_lines(p_business_id, header.id, lines, takes);
  IF initial_amount > 0 THEN
    INSERT INTO public.invoice_payments (business_id, invoice_id, amount, payment_mode, collected_by_name,
                                         collected_by_user_id, is_initial)
    VALUES (p_business_id, header.id, initial_amount, initial_mode, header.created_by_name, uid, true)
    RETURNING * INTO payment;
  END IF;

  -- A new invoice has no entries and no payment posted yet: nothing to take out, nothing settled.
  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.document_post_entries(p_business_id, 'invoice', header.id, header.invoice_number,
                                       'Invoice ' || header.invoice_number, header.customer_name,
                                       header.payment_mode, header.grand_total, 0, figures.cgst, figures.sgst,
                                       figures.igst, figures.vat);
  IF payment.id IS NOT NULL THEN
    PERFORM public.invoice_post_payment(header, payment);
    PERFORM public.invoice_payment_collected(payment);
  END IF;
  RETURN public.invoice_answer(header);
END
$$;

-- Rewrites an invoice: the stock its old lines took goes back to its batches, the new lines take
-- theirs, and the postings are made afresh; payments received stay. The number stays, unless the
-- invoice changes between tax invoice and bill of supply, which takes the next number of the
-- other series (the answer's "invoice_number" says which). A grand total below what was already
-- received is refused.
CREATE OR REPLACE FUNCTION public.update_invoice(p_invoice_id bigint, p_invoice jsonb, p_lines jsonb,
                                      p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.invoices := NULL;
  lines public.invoice_lines[];
  stored public.invoices;
  received numeric;
  takes public.invoice_stock_take[];
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to edit invoices');
  header := public.invoice_read_header(p_invoice);
  lines := public.invoice_read_lines(p_lines);
  PERFORM public.invoice_check_total(header, lines);

  stored := public.invoice_locked(p_business_id, p_invoice_id);
  received := public.document_paid_within('invoice', stored.id, header.grand_total);

  PERFORM public.invoice_lock_items(p_business_id,
    ARRAY(SELECT l.item_id FROM unnest(lines) AS l
          UNION SELECT i.id FROM public.invoice_lines o JOIN public.items i ON i.id = o.item_id
                 WHERE o.invoice_id = stored.id AND i.business_id = p_business_id));
  PERFORM public.invoice_release_lines(p_business_id, stored.id);
  PERFORM public.invoice_check_stock(p_business_id, lines);
  takes := public.invoice_take_stock(p_business_id, lines);
  lines := public.invoice_cost_lines(lines, takes);
  IF header.invoice_type <> stored.invoice_type THEN
    stored.invoice_number := public.issue_invoice_number(p_business_id, header.invoice_type);
  END IF;

  stored.customer_id := header.customer_id;
  stored.customer_name := header.customer_name;
  stored.customer_phone := header.customer_phone;
  stored.customer_address := header.customer_address;
  stored.customer_state := header.customer_state;
  stored.customer_tax_id := header.customer_tax_id;
  stored.due_date := header.due_date;
  stored.payment_mode := header.payment_mode;
  stored.invoice_type := header.invoice_type;
  stored.subtotal := header.subtotal;
  stored.tax_amount := header.tax_amount;
  stored.grand_total := header.grand_total;
  stored := public.invoice_settle(public.invoice_totals(stored, lines), received);
  UPDATE public.invoices
     SET invoice_number = stored.invoice_number, customer_id = stored.customer_id,
         customer_name = stored.customer_name, customer_phone = stored.customer_phone,
         customer_address = stored.customer_address, customer_state = stored.customer_state,
         customer_tax_id = stored.customer_tax_id, due_date = stored.due_date, payment_mode = stored.payment_mode,
         invoice_type = stored.invoice_type, subtotal = stored.subtotal, tax_amount = stored.tax_amount,
         grand_total = stored.grand_total, total_cost = stored.total_cost, total_profit = stored.total_profit,
         payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;
  PERFORM public.invoice_store_lines(p_business_id, stored.id, lines, takes);

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.document_post(p_business_id, 'invoice', stored.id);
  RETURN public.invoice_answer(stored);
END
$$;

-- A deleted invoice frees the quotation or sales order it was made from, in the same transaction:
-- the quotation goes back to "accepted" and the order to "open" (the only status an order has
-- before it is converted), both without their invoice, so each can be converted again, once.
-- Before, the quotation stayed "converted" and the order "completed" with no invoice behind them.
--
-- Locking order: the invoice row, then its sources, then what the delete locked before (items,
-- balances). A conversion locks the source first but refuses a source that is still converted
-- before it locks anything else, so the two never wait for each other in a circle.

-- Deletes an invoice and undoes all it did: its stock goes back to the batches it came from, its
-- and its payments' ledger entries go (later running balances follow), its lines and payments
-- go with it, and the quotation or order it was made from is free again. Answers
-- {"invoice_id", "deleted": true}.
CREATE OR REPLACE FUNCTION public.delete_invoice(p_invoice_id bigint, p_business_id uuid DEFAULT NULL,
                                          p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.invoices;
  earlier jsonb;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to delete invoices');
  earlier := public.attempt_answer(p_business_id, p_request_id, 'delete_invoice');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  stored := public.invoice_locked(p_business_id, p_invoice_id);

  UPDATE public.quotations SET status = 'accepted', converted_invoice_id = NULL
   WHERE business_id = p_business_id AND converted_invoice_id = stored.id;
  PERFORM set_config('zentu.converting', 'on', true);
  UPDATE public.orders SET status = 'open', invoice_id = NULL, invoice_number = ''
   WHERE business_id = p_business_id AND invoice_id = stored.id;
  PERFORM set_config('zentu.converting', '', true);

  PERFORM public.invoice_lock_items(p_business_id,
    ARRAY(SELECT i.id FROM public.invoice_lines o JOIN public.items i ON i.id = o.item_id
           WHERE o.invoice_id = stored.id AND i.business_id = p_business_id));
  PERFORM public.invoice_release_lines(p_business_id, stored.id);
  PERFORM public.document_unpost(p_business_id, 'invoice', stored.id);
  DELETE FROM public.invoices WHERE id = stored.id;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'delete_invoice',
                                 jsonb_build_object('invoice_id', stored.id, 'deleted', true));
END
$$;

-- Records a payment of `p_amount` into cash or the bank, taken to the paisa before it is checked,
-- stored and posted. Refused when the amount is not above zero or above what is due, both
-- compared in whole paise under the invoice's lock. Answers
-- {"invoice_id", "payment_id", "payment_status", "paid_amount", "due_amount"}.
--
-- `p_request_id` names the attempt: sent again (its answer lost on the way back), the payment it
-- stored is answered, with the invoice's figures as they are now, and nothing more is taken.
CREATE OR REPLACE FUNCTION public.pay_invoice(p_invoice_id bigint, p_amount numeric, p_payment_mode text DEFAULT 'cash',
                                              p_note text DEFAULT '', p_business_id uuid DEFAULT NULL,
                                              p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, NULL, NULL);
  stored public.invoices;
  paying record;
  payment public.invoice_payments;
BEGIN
  stored := public.business_row_locked(NULL::public.invoices, p_business_id, p_invoice_id, 'Invoice not found');
  IF NOT public.invoice_may_collect(p_business_id, stored.id) THEN
    RAISE EXCEPTION 'You do not have permission to receive payments' USING ERRCODE = '42501';
  END IF;
  -- The invoice's lock orders two sends of one attempt: the second finds the first's payment.
  IF p_request_id IS NOT NULL THEN
    SELECT * INTO payment FROM public.invoice_payments p
     WHERE p.business_id = p_business_id AND p.request_id = p_request_id;
    IF FOUND THEN
      PERFORM public.attempt_require_own(payment.collected_by_user_id);
      IF payment.invoice_id <> stored.id THEN
        RAISE EXCEPTION 'This payment was already recorded against another invoice' USING ERRCODE = '23505';
      END IF;
      RETURN jsonb_build_object('invoice_id', stored.id, 'payment_id', payment.id,
                                'payment_status', stored.payment_status, 'paid_amount', stored.paid_amount,
                                'due_amount', stored.due_amount);
    END IF;
  END IF;
  SELECT * INTO paying FROM public.payment_checked(p_amount, p_payment_mode, p_note, stored.due_amount,
                                                   'This invoice is already fully paid');

  INSERT INTO public.invoice_payments (business_id, invoice_id, amount, payment_mode, note, collected_by_name,
                                       collected_by_user_id, request_id)
  VALUES (p_business_id, stored.id, paying.amount, paying.mode, paying.note, public.invoice_actor_name(p_business_id),
          uid, p_request_id)
  RETURNING * INTO payment;
  stored := public.invoice_settle(stored, public.document_paid('invoice', stored.id));
  UPDATE public.invoices
     SET payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.invoice_post_payment(stored, payment);
  PERFORM public.invoice_payment_collected(payment);
  RETURN jsonb_build_object('invoice_id', stored.id, 'payment_id', payment.id, 'payment_status', stored.payment_status,
                            'paid_amount', stored.paid_amount, 'due_amount', stored.due_amount);
END
$$;

CREATE OR REPLACE FUNCTION public.create_invoice(p_invoice jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL,
                                      p_quotation_id bigint DEFAULT NULL, p_order_id bigint DEFAULT NULL,
                                      p_online_order_id bigint DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  quotation public.quotations;
  sales_order public.orders;
  online_order public.online_orders;
  answer jsonb;
  attempt_id uuid := public.document_request_id(p_invoice);
  earlier public.invoices;
BEGIN
  -- An attempt sent again, its answer lost on the way back: the invoice it stored, answered as
  -- then. An attempt still running holds its id until it ends, so the same one sent beside it
  -- waits and then finds it. Only the member who stored it finds it; another is refused.
  IF attempt_id IS NOT NULL THEN
    PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
    PERFORM pg_advisory_xact_lock(hashtextextended('invoice request ' || attempt_id::text, 0));
    SELECT * INTO earlier FROM public.invoices i
     WHERE i.business_id = p_business_id AND i.request_id = attempt_id;
    IF FOUND THEN
      PERFORM public.attempt_require_own(earlier.created_by_user_id);
      RETURN public.invoice_answer(earlier)
             || jsonb_strip_nulls(jsonb_build_object('quotation_id', p_quotation_id, 'order_id', p_order_id,
                                                     'online_order_id', p_online_order_id));
    END IF;
  END IF;
  IF num_nonnulls(p_quotation_id, p_order_id, p_online_order_id) > 0 THEN
    PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
    IF p_quotation_id IS NOT NULL AND p_order_id IS NOT NULL THEN
      RAISE EXCEPTION 'An invoice is made from one quotation or one order, not both' USING ERRCODE = '22023';
    END IF;
    IF p_online_order_id IS NOT NULL AND num_nonnulls(p_quotation_id, p_order_id) > 0 THEN
      RAISE EXCEPTION 'An invoice is made from one online order alone' USING ERRCODE = '22023';
    END IF;
  END IF;
  IF p_quotation_id IS NOT NULL THEN
    IF NOT public.has_business_permission(p_business_id, 'create_quotation') THEN
      RAISE EXCEPTION 'You do not have permission to edit quotations' USING ERRCODE = '42501';
    END IF;
    quotation := public.business_row_locked(NULL::public.quotations, p_business_id, p_quotation_id,
                                            'Quotation not found');
    IF quotation.status = 'converted' OR quotation.converted_invoice_id IS NOT NULL THEN
      RAISE EXCEPTION 'This quotation has already been converted to an invoice' USING ERRCODE = '23505';
    END IF;
  END IF;
  IF p_order_id IS NOT NULL THEN
    IF NOT public.has_business_permission(p_business_id, 'full_control') THEN
      RAISE EXCEPTION 'Only the owner or a member with full control can convert orders' USING ERRCODE = '42501';
    END IF;
    sales_order := public.business_row_locked(NULL::public.orders, p_business_id, p_order_id, 'Order not found');
    IF sales_order.status = 'completed' OR sales_order.invoice_id IS NOT NULL THEN
      RAISE EXCEPTION 'This order has already been converted to an invoice' USING ERRCODE = '23505';
    END IF;
  END IF;

  -- The online order is claimed under its lock before anything is written: of two conversions
  -- at once, the second waits here and is refused once the first has committed.
  IF p_online_order_id IS NOT NULL THEN
    IF NOT public.has_business_permission(p_business_id, 'mini_commerce') THEN
      RAISE EXCEPTION 'You do not have permission to manage the online store' USING ERRCODE = '42501';
    END IF;
    online_order := public.business_row_locked(NULL::public.online_orders, p_business_id, p_online_order_id,
                                               'Online order not found');
    IF online_order.is_converted_to_invoice THEN
      RAISE EXCEPTION 'Online order #% was already converted to an invoice.', online_order.id USING ERRCODE = '23505';
    END IF;
  END IF;

  answer := public.invoice_create(p_invoice, p_lines, p_business_id);

  IF quotation.id IS NOT NULL THEN
    UPDATE public.quotations
       SET status = 'converted', converted_invoice_id = (answer ->> 'invoice_id')::bigint
     WHERE id = quotation.id;
    answer := answer || jsonb_build_object('quotation_id', quotation.id);
  END IF;
  IF sales_order.id IS NOT NULL THEN
    PERFORM set_config('zentu.converting', 'on', true);
    UPDATE public.orders
       SET status = 'completed', invoice_id = (answer ->> 'invoice_id')::bigint,
           invoice_number = answer ->> 'invoice_number'
     WHERE id = sales_order.id;
    PERFORM set_config('zentu.converting', '', true);
    answer := answer || jsonb_build_object('order_id', sales_order.id);
  END IF;
  IF online_order.id IS NOT NULL THEN
    UPDATE public.online_orders
       SET is_converted_to_invoice = true, local_invoice_id = (answer ->> 'invoice_id')::bigint
     WHERE id = online_order.id;
    answer := answer || jsonb_build_object('online_order_id', online_order.id);
  END IF;
  RETURN answer;
END
$$;

-- For an invoice made without naming its source: links it afterwards, once. The invoice must be
-- of the business; a source already linked to another invoice is refused, and linking the same
-- invoice again changes nothing.
--
-- Converting a quotation changes its status for good, so it takes the quotations permission as
-- every other status change does, besides the invoices one (here and in create_invoice): a
-- member who could only write invoices could lock any quotation of the business.
CREATE OR REPLACE FUNCTION public.mark_quotation_converted(p_quotation_id bigint, p_invoice_id bigint,
                                                p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  quotation public.quotations;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
  PERFORM public.invoice_require_access(p_business_id, 'create_quotation', 'You do not have permission to edit quotations');
  quotation := public.business_row_locked(NULL::public.quotations, p_business_id, p_quotation_id,
                                          'Quotation not found');
  IF NOT EXISTS (SELECT 1 FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  IF quotation.converted_invoice_id = p_invoice_id THEN
    RETURN jsonb_build_object('quotation_id', quotation.id, 'invoice_id', p_invoice_id);
  END IF;
  IF quotation.status = 'converted' OR quotation.converted_invoice_id IS NOT NULL THEN
    RAISE EXCEPTION 'This quotation has already been converted to an invoice' USING ERRCODE = '23505';
  END IF;
  UPDATE public.quotations SET status = 'converted', converted_invoice_id = p_invoice_id WHERE id = quotation.id;
  RETURN jsonb_build_object('quotation_id', quotation.id, 'invoice_id', p_invoice_id);
END
$$;

CREATE OR REPLACE FUNCTION public.complete_order(p_order_id bigint, p_invoice_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  sales_order public.orders;
  number text;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'full_control',
                                        'Only the owner or a member with full control can convert orders');
  sales_order := public.business_row_locked(NULL::public.orders, p_business_id, p_order_id, 'Order not found');
  SELECT invoice_number INTO number FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id;
  IF number IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  IF sales_order.invoice_id = p_invoice_id THEN
    RETURN jsonb_build_object('order_id', sales_order.id, 'invoice_id', p_invoice_id, 'invoice_number', number);
  END IF;
  IF sales_order.status = 'completed' OR sales_order.invoice_id IS NOT NULL THEN
    RAISE EXCEPTION 'This order has already been converted to an invoice' USING ERRCODE = '23505';
  END IF;
  PERFORM set_config('zentu.converting', 'on', true);
  UPDATE public.orders SET status = 'completed', invoice_id = p_invoice_id, invoice_number = number
   WHERE id = sales_order.id;
  PERFORM set_config('zentu.converting', '', true);
  RETURN jsonb_build_object('order_id', sales_order.id, 'invoice_id', p_invoice_id, 'invoice_number', number);
END
$$;

-- Tax to the paisa, one figure everywhere. A bill's tax is rounded once per tax group (category
-- and total rate), and a CGST/SGST pair divides that rounded total: CGST takes its share by the
-- rates to the nearest paisa (a half paisa going down) and SGST the rest, so with equal rates the
-- odd paisa is SGST's; IGST and VAT are the group's rounded amounts. Rounding each of CGST and
-- SGST on its own posted 45.76 + 45.76 = 91.52 for an invoice that shows 91.53 of tax.
--
-- The application (utils/TaxSplit, services/invoices/TaxGrouping) applies the same rule to the
-- same stored figures, so the summary, the printed invoice and the ledger agree.

-- An amount to the paisa, halves away from zero. What lies beyond the sixth decimal is dropped
-- first: stored line totals come from double arithmetic, where a tax of exactly 2.205 can arrive
-- as 2.2049999999999996.
CREATE OR REPLACE FUNCTION public.tax_to_paisa(p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(round(p_amount, 6), 2)
$$;

-- CGST's part of a group's rounded tax: its share by the rates to the nearest paisa, a half paisa
-- going down. SGST is the rest. Without rates the whole is SGST's (it is 0 then in practice).
CREATE OR REPLACE FUNCTION public.tax_cgst_share(p_total numeric, p_cgst_rate numeric, p_sgst_rate numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_cgst_rate + p_sgst_rate > 0
              THEN round(sign(p_total * p_cgst_rate)
                         * ceil(abs(round(p_total * p_cgst_rate / (p_cgst_rate + p_sgst_rate), 6)) * 100 - 0.5) / 100, 2)
              ELSE 0 END
$$;

-- The output tax of an invoice's stored lines: one rule with the check of its figures.
CREATE OR REPLACE FUNCTION public.invoice_output_tax(p_invoice_id bigint, OUT cgst numeric, OUT sgst numeric,
                                                     OUT igst numeric, OUT vat numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT f.cgst, f.sgst, f.igst, f.vat
    FROM public.invoice_figures(coalesce((SELECT array_agg(l ORDER BY l.id) FROM public.invoice_lines l
                                            WHERE l.invoice_id = p_invoice_id), '{}')) AS f
$$;

-- Money to the paisa at the door: every amount a client sends is rounded once, where it enters
-- (round(x, 2), halves away from zero), and from then on stored, posted and compared as that one
-- value. A payment of 33.335 was stored as typed and posted as 33.34, so three payments of a
-- credit invoice of 100 (33.335 + 33.335 + 33.33) put 100.01 into cash while the receivable fell
-- by 100.00. An amount that rounds to nothing is refused where nothing is not allowed.
--
-- The ledger's own readers (ledger_amount: opening balances, manual entries, transfers, the
-- credit book) already took amounts to the paisa; they now keep two decimals, and so does every
-- posting, so a balance reads 1000.00 rather than 1000.0000000000000000.

-- A money amount of a JSON object: a number, never negative, below a million crore, to the paisa.
CREATE OR REPLACE FUNCTION public.invoice_json_money(p_object jsonb, p_key text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(public.invoice_json_amount(p_object, p_key), 2)
$$;

-- A payment sent to pay_invoice or pay_purchase_bill against a document with `p_due` left to pay:
-- the amount to the paisa and at most what is due (compared in whole paise), cash or bank, the
-- note trimmed. With `p_settled_refusal` a document with nothing due refuses any payment.
CREATE OR REPLACE FUNCTION public.payment_checked(p_amount numeric, p_mode text, p_note text, p_due numeric,
                                                  p_settled_refusal text, OUT amount numeric, OUT mode text,
                                                  OUT note text)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  amount := public.payment_amount(p_amount);
  mode := coalesce(btrim(p_mode), 'cash');
  note := btrim(coalesce(p_note, ''));
  IF mode NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Payment mode must be cash or bank' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  IF p_settled_refusal IS NOT NULL AND public.paise(p_due) <= 0 THEN
    RAISE EXCEPTION '%', p_settled_refusal USING ERRCODE = '22023';
  END IF;
  IF public.paise(amount) > public.paise(p_due) THEN
    RAISE EXCEPTION 'Amount cannot be greater than due amount (%)', public.money_text(greatest(p_due, 0))
      USING ERRCODE = '22023';
  END IF;
END
$$;

-- A payment amount sent to pay_invoice or pay_purchase_bill, to the paisa; refused unless it is
-- a finite number of at least one paisa.
CREATE OR REPLACE FUNCTION public.payment_amount(p_amount numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_amount IS NULL OR NOT (p_amount > '-Infinity' AND p_amount < 'Infinity') OR round(p_amount, 2) <= 0 THEN
    RAISE EXCEPTION 'Please enter a valid payment amount' USING ERRCODE = '22023';
  END IF;
  RETURN round(p_amount, 2);
END
$$;

-- An invoice is checked against its lines, as purchase bills are: each line's total must be its
-- price times its quantity (with the tax added when the price excludes it), and the header's
-- grand total, tax and subtotal must be the lines' by the tax rule of 0210 (tax rounded once per
-- tax group, CGST its share by the rates, SGST the rest). Only the grand total was checked before:
-- a line taxed at 18 % under a header tax of 0 was stored untaxed while the ledger posted its
-- CGST and SGST, and a line of 100 x 5 sent with a total of 1 was stored at a loss of 299.
--
-- Money to the paisa: a line's price is rounded as it enters and its total is stored to the paisa
-- (the figure on the printed line); the header stores the figures the lines give. A line's total
-- as sent may differ from the exact one by less than a paisa (a client working in floating point
-- or without rounding); the header's figures must be the lines' in whole paise.

-- The figures of an invoice's lines, in line order: the grand total (the sum of the line totals),
-- the tax per tax group (category and total rate) to the paisa and its parts, and the subtotal:
-- the untaxed lines' totals and the taxed lines' values before tax, with what rounding took from
-- a group's tax kept in its value (as the editor's summary shows it). A group's CGST/SGST tax is
-- divided by the rates of its first line that has them, not of its first line, which may be IGST.
CREATE OR REPLACE FUNCTION public.invoice_figures(p_lines public.invoice_lines[], OUT subtotal numeric, OUT tax_amount numeric,
                                       OUT grand_total numeric, OUT cgst numeric, OUT sgst numeric, OUT igst numeric,
                                       OUT vat numeric)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  WITH lines AS (
    SELECT l.ordinality AS position, l.line_total, l.tax_category_snapshot AS category,
           round(l.tax_total_rate_snapshot, 6) AS rate, l.cgst_rate_snapshot, l.sgst_rate_snapshot,
           l.igst_rate_snapshot, l.vat_rate_snapshot,
           (l.tax_total_rate_snapshot > 0 AND l.tax_category_snapshot <> '') AS taxed,
           CASE WHEN l.tax_total_rate_snapshot > 0 AND l.tax_category_snapshot <> ''
                THEN l.line_total / (l.tax_total_rate_snapshot / 100 + 1)
                ELSE l.line_total END AS taxable
      FROM unnest(p_lines) WITH ORDINALITY AS l
  ), grouped AS (
    SELECT (array_agg(t.cgst_rate_snapshot ORDER BY t.position)
              FILTER (WHERE t.cgst_rate_snapshot + t.sgst_rate_snapshot > 0))[1] AS cgst_rate,
           (array_agg(t.sgst_rate_snapshot ORDER BY t.position)
              FILTER (WHERE t.cgst_rate_snapshot + t.sgst_rate_snapshot > 0))[1] AS sgst_rate,
           sum(t.taxable) AS taxable,
           coalesce(sum(CASE WHEN t.category = 'gst' THEN t.taxable * t.cgst_rate_snapshot / 100
                                                          + t.taxable * t.sgst_rate_snapshot / 100 END), 0) AS pair_raw,
           coalesce(sum(CASE WHEN t.category = 'gst' THEN t.taxable * t.igst_rate_snapshot / 100 END), 0) AS igst_raw,
           coalesce(sum(CASE WHEN t.category = 'vat' THEN t.taxable * t.vat_rate_snapshot / 100 END), 0) AS vat_raw
      FROM lines t
     WHERE t.taxed
     GROUP BY t.category, t.rate
  ), rounded AS (
    SELECT g.*, public.tax_to_paisa(g.pair_raw) AS pair, public.tax_to_paisa(g.igst_raw) AS igst_paise,
           public.tax_to_paisa(g.vat_raw) AS vat_paise
      FROM grouped g
  )
  SELECT public.tax_to_paisa((SELECT coalesce(sum(t.line_total), 0) FROM lines t WHERE NOT t.taxed)
                             + coalesce(sum(r.taxable + (r.pair_raw + r.igst_raw + r.vat_raw)
                                            - (r.pair + r.igst_paise + r.vat_paise)), 0)),
         coalesce(sum(r.pair + r.igst_paise + r.vat_paise), 0),
         public.tax_to_paisa((SELECT coalesce(sum(t.line_total), 0) FROM lines t)),
         coalesce(sum(public.tax_cgst_share(r.pair, r.cgst_rate, r.sgst_rate)), 0),
         coalesce(sum(r.pair - public.tax_cgst_share(r.pair, r.cgst_rate, r.sgst_rate)), 0),
         coalesce(sum(r.igst_paise), 0),
         coalesce(sum(r.vat_paise), 0)
    INTO subtotal, tax_amount, grand_total, cgst, sgst, igst, vat
    FROM rounded r;
END
$$;

REVOKE ALL ON FUNCTION public.invoice_reader_business_ids() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.invoice_reader_business_ids() TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.india_financial_year(timestamptz) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.issue_invoice_number(uuid, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_number_text(text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_issue_number(uuid, bigint, text, text, text, text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_actor_name(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_answer(public.invoices) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_assigned_for_collection(uuid, bigint, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_check_stock(uuid, public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_check_total(public.invoices, public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_checked_figures(public.invoices, public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_cost_lines(public.invoice_lines[], public.invoice_stock_take[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_json_amount(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_json_choice(jsonb, text, text, text[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_json_id(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_request_id(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.json_number(jsonb, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_json_text(jsonb, text, text, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_line_taxable(public.invoice_lines) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_lock_items(uuid, bigint[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_locked(uuid, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_may_collect(uuid, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_payment_collected(public.invoice_payments) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_post(uuid, text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_post_entries(uuid, text, bigint, text, text, text, text, numeric, numeric, numeric, numeric, numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_post_payment(public.invoices, public.invoice_payments) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_quantity_text(numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_read_header(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.line_tax_snapshot(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.line_quantity(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_line_entries(jsonb, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_customer_snapshot(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_read_lines(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_payment_ids(text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_paid(text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_paid_within(text, bigint, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_owed_left(uuid, text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_unpost(uuid, text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_post_payment(uuid, text, bigint, text, boolean, bigint, text, numeric, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.document_settle(text, numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.payment_checked(numeric, text, text, numeric, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_release_lines(uuid, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_require_access(uuid, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_settle(public.invoices, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_store_lines(uuid, bigint, public.invoice_lines[], public.invoice_stock_take[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_take_stock(uuid, public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_profit(public.invoices) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_totals(public.invoices, public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.delete_invoice(bigint, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.invoice_create(jsonb, jsonb, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.pay_invoice(bigint, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_invoice(bigint, jsonb, jsonb, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.delete_invoice(bigint, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.invoice_create(jsonb, jsonb, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.pay_invoice(bigint, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_invoice(bigint, jsonb, jsonb, uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.invoice_create(jsonb, jsonb, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.complete_order(bigint, bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.create_invoice(jsonb, jsonb, uuid, bigint, bigint, bigint) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.mark_quotation_converted(bigint, bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.complete_order(bigint, bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.create_invoice(jsonb, jsonb, uuid, bigint, bigint, bigint) TO authenticated;
GRANT EXECUTE ON FUNCTION public.mark_quotation_converted(bigint, bigint, uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.invoice_output_tax(bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.tax_cgst_share(numeric, numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.tax_to_paisa(numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_json_money(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.payment_amount(numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.invoice_figures(public.invoice_lines[]) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER invoice_lines_05_business_row BEFORE INSERT OR UPDATE ON public.invoice_lines
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER invoice_line_batches_05_business_row BEFORE INSERT OR UPDATE ON public.invoice_line_batches
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER invoice_payments_05_business_row BEFORE INSERT OR UPDATE ON public.invoice_payments
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER account_ledger_entries_05_business_row BEFORE INSERT OR UPDATE ON public.account_ledger_entries
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER account_ledger_entries_90_touch BEFORE UPDATE ON public.account_ledger_entries
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

DROP POLICY IF EXISTS invoices_read ON public.invoices;
CREATE POLICY invoices_read ON public.invoices FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.invoice_reader_business_ids()));

DROP POLICY IF EXISTS invoice_lines_read ON public.invoice_lines;
CREATE POLICY invoice_lines_read ON public.invoice_lines FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.invoice_reader_business_ids()));

DROP POLICY IF EXISTS invoice_line_batches_read ON public.invoice_line_batches;
CREATE POLICY invoice_line_batches_read ON public.invoice_line_batches FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.invoice_reader_business_ids()));

DROP POLICY IF EXISTS invoice_payments_read ON public.invoice_payments;
CREATE POLICY invoice_payments_read ON public.invoice_payments FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.invoice_reader_business_ids()));

-- The ledger, the taxes screens and the reports are the owner's and "full_control" members'.
DROP POLICY IF EXISTS account_ledger_entries_read ON public.account_ledger_entries;
CREATE POLICY account_ledger_entries_read ON public.account_ledger_entries FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS account_ledger_entries_note ON public.account_ledger_entries;
CREATE POLICY account_ledger_entries_note ON public.account_ledger_entries FOR UPDATE TO authenticated
  USING (can_edit_note AND business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (can_edit_note AND business_id IN (SELECT public.permitted_business_ids('full_control')));
