-- Customers and suppliers.

-- Reads of the directory that need more than a table query: the paged searches and the account
-- summaries. Members of the business only; they run with their owner's rights and check the
-- caller themselves.

-- What a client sends always makes a sound row: a missing text is the empty text, the name is
-- required, credit days are above 0 when given. Texts are kept as typed otherwise (the forms
-- trim them); a stored state outside the list of states stays readable.
CREATE OR REPLACE FUNCTION public.parties_check() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
  customer boolean := TG_TABLE_NAME = 'customers';
BEGIN
  NEW.name := btrim(coalesce(NEW.name, ''));
  NEW.phone := coalesce(NEW.phone, '');
  NEW.email := coalesce(NEW.email, '');
  NEW.address := coalesce(NEW.address, '');
  NEW.state := coalesce(NEW.state, '');
  NEW.gst_number := coalesce(NEW.gst_number, '');
  IF NOT customer THEN
    NEW.notes := coalesce(NEW.notes, '');
  END IF;
  NEW.is_archived := coalesce(NEW.is_archived, false);
  IF NEW.name = '' THEN
    RAISE EXCEPTION '% name is required', CASE WHEN customer THEN 'Customer' ELSE 'Supplier' END USING ERRCODE = '22023';
  END IF;
  -- A record has only its own table's fields: each kind's own is read in its own branch.
  IF customer THEN
    IF NEW.credit_due_days <= 0 THEN
      RAISE EXCEPTION 'Credit due days must be greater than 0' USING ERRCODE = '22023';
    END IF;
  END IF;
  RETURN NEW;
END
$$;

-- Whether a customer or supplier ("customer", "supplier") of that id belongs to the business.
CREATE OR REPLACE FUNCTION public.party_in_business(p_kind text, p_party_id bigint, p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT CASE p_kind
           WHEN 'customer' THEN EXISTS (SELECT 1 FROM public.customers
                                         WHERE id = p_party_id AND business_id = p_business_id)
           WHEN 'supplier' THEN EXISTS (SELECT 1 FROM public.suppliers
                                         WHERE id = p_party_id AND business_id = p_business_id)
           ELSE false
         END
$$;

-- A document names a party of its own business only. The trigger's argument names the kind of
-- party ("customer", "supplier"); the document keeps its id in "<kind>_id".
CREATE OR REPLACE FUNCTION public.documents_check_party() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  kind text := TG_ARGV[0];
  party_id bigint := (to_jsonb(NEW) ->> (kind || '_id'))::bigint;
BEGIN
  IF party_id IS NOT NULL AND NOT public.party_in_business(kind, party_id, NEW.business_id) THEN
    RAISE EXCEPTION '% not found in this business', initcap(kind) USING ERRCODE = '23503';
  END IF;
  RETURN NEW;
END
$$;

-- The delete guard of customers and suppliers: one with documents stays. While the whole
-- business is being deleted it steps aside: its documents go in the same statement, and the
-- foreign keys are checked at its end.
CREATE OR REPLACE FUNCTION public.parties_keep_used() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
    RETURN OLD;
  END IF;
  IF TG_TABLE_NAME = 'customers'
     AND (EXISTS (SELECT 1 FROM public.invoices WHERE customer_id = OLD.id)
          OR EXISTS (SELECT 1 FROM public.quotations WHERE customer_id = OLD.id)) THEN
    RAISE EXCEPTION 'This customer cannot be deleted because linked invoice or quotation history exists.'
      USING ERRCODE = '23503';
  END IF;
  IF TG_TABLE_NAME = 'suppliers' AND EXISTS (SELECT 1 FROM public.purchase_bills WHERE supplier_id = OLD.id) THEN
    RAISE EXCEPTION 'This supplier cannot be deleted because linked purchase bill history exists.'
      USING ERRCODE = '23503';
  END IF;
  RETURN OLD;
END
$$;

-- Reads of the directory that need more than a table query: the paged searches and the account
-- summaries. Members of the business only; they run with their owner's rights and check the
-- caller themselves.
CREATE OR REPLACE FUNCTION public.party_require_member(p_business_id uuid) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.invoice_require_access(p_business_id, NULL, NULL);
END
$$;

-- The query as a LIKE pattern that matches it literally anywhere in a text.
CREATE OR REPLACE FUNCTION public.party_pattern(p_query text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT '%' || replace(replace(replace(btrim(coalesce(p_query, '')), '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

CREATE OR REPLACE FUNCTION public.search_customers_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                                             p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.search_parties('customers', p_query, p_limit, p_offset, p_business_id)
$$;

CREATE OR REPLACE FUNCTION public.search_suppliers_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                                             p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.search_parties('suppliers', p_query, p_limit, p_offset, p_business_id)
$$;

-- What a party's documents add up to: a customer's invoices (sold, received, due) or a
-- supplier's purchase bills (bought, paid, due) in the business. A party of another business (or
-- none) is refused, so the caller never reads zeros for a party it does not have.
CREATE OR REPLACE FUNCTION public.party_totals(p_kind text, p_party_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  customer boolean := p_kind = 'customer';
  totals record;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  IF NOT public.party_in_business(p_kind, p_party_id, p_business_id) THEN
    RAISE EXCEPTION '% not found', initcap(p_kind) USING ERRCODE = 'P0002';
  END IF;
  SELECT coalesce(sum(d.grand_total), 0) AS total, coalesce(sum(d.paid_amount), 0) AS paid,
         coalesce(sum(d.due_amount), 0) AS due
    INTO totals
    FROM (SELECT i.grand_total, i.paid_amount, i.due_amount FROM public.invoices i
           WHERE customer AND i.business_id = p_business_id AND i.customer_id = p_party_id
          UNION ALL
          SELECT b.grand_total, b.paid_amount, b.due_amount FROM public.purchase_bills b
           WHERE NOT customer AND b.business_id = p_business_id AND b.supplier_id = p_party_id) d;
  RETURN jsonb_build_object(CASE WHEN customer THEN 'total_sales' ELSE 'total_purchase' END, totals.total,
                            CASE WHEN customer THEN 'total_received' ELSE 'total_paid' END, totals.paid,
                            'total_due', totals.due);
END
$$;

CREATE OR REPLACE FUNCTION public.get_customer_summary(p_customer_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.party_totals('customer', p_customer_id, p_business_id)
$$;

CREATE OR REPLACE FUNCTION public.supplier_purchase_totals(p_supplier_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.party_totals('supplier', p_supplier_id, p_business_id)
$$;

REVOKE ALL ON FUNCTION public.parties_check() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.party_in_business(text, bigint, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.party_totals(text, bigint, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.parties_keep_used() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.documents_check_party() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.get_customer_summary(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.party_pattern(text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.party_require_member(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.search_customers_paginated(text, integer, integer, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.search_suppliers_paginated(text, integer, integer, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.supplier_purchase_totals(bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_customer_summary(bigint, uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.party_pattern(text) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.party_require_member(uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.search_customers_paginated(text, integer, integer, uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.search_suppliers_paginated(text, integer, integer, uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.supplier_purchase_totals(bigint, uuid) TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.supplier_purchase_totals(bigint, uuid) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER customers_05_business_row BEFORE INSERT OR UPDATE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER customers_10_check BEFORE INSERT OR UPDATE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.parties_check();

CREATE OR REPLACE TRIGGER customers_90_touch BEFORE UPDATE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER suppliers_05_business_row BEFORE INSERT OR UPDATE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER suppliers_10_check BEFORE INSERT OR UPDATE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.parties_check();

CREATE OR REPLACE TRIGGER suppliers_90_touch BEFORE UPDATE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER invoices_05_business_row BEFORE INSERT OR UPDATE ON public.invoices
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER invoices_90_touch BEFORE UPDATE ON public.invoices
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER quotations_05_business_row BEFORE INSERT OR UPDATE ON public.quotations
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER quotations_90_touch BEFORE UPDATE ON public.quotations
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER invoices_10_customer BEFORE INSERT OR UPDATE OF customer_id, business_id ON public.invoices
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_party('customer');

CREATE OR REPLACE TRIGGER quotations_10_customer BEFORE INSERT OR UPDATE OF customer_id, business_id ON public.quotations
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_party('customer');

CREATE OR REPLACE TRIGGER purchase_bills_10_supplier BEFORE INSERT OR UPDATE OF supplier_id, business_id ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_party('supplier');

CREATE OR REPLACE TRIGGER customers_20_keep_used BEFORE DELETE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.parties_keep_used();

CREATE OR REPLACE TRIGGER suppliers_20_keep_used BEFORE DELETE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.parties_keep_used();

-- customers, suppliers
DROP POLICY IF EXISTS customers_read ON public.customers;
CREATE POLICY customers_read ON public.customers FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS customers_create ON public.customers;
CREATE POLICY customers_create ON public.customers FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS customers_change ON public.customers;
CREATE POLICY customers_change ON public.customers FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS customers_remove ON public.customers;
CREATE POLICY customers_remove ON public.customers FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS suppliers_read ON public.suppliers;
CREATE POLICY suppliers_read ON public.suppliers FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS suppliers_create ON public.suppliers;
CREATE POLICY suppliers_create ON public.suppliers FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS suppliers_change ON public.suppliers;
CREATE POLICY suppliers_change ON public.suppliers FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS suppliers_remove ON public.suppliers;
CREATE POLICY suppliers_remove ON public.suppliers FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- Quotations and their lines are the Quotations section's ("create_quotation"). The customer
-- page that lists a customer's quotations is the owner's and "full_control" members'.
DROP POLICY IF EXISTS quotations_read ON public.quotations;
CREATE POLICY quotations_read ON public.quotations FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('create_quotation')));
