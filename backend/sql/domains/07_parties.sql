-- Customers and suppliers.

-- Reads of the directory that need more than a table query: the paged searches and the account
-- summaries. Members of the business only; they run with their owner's rights and check the
-- caller themselves.

-- What a client sends always makes a sound row: a missing text is the empty text, the name is
-- required, credit days are above 0 when given. Texts are kept as typed otherwise (the forms
-- trim them); a stored state outside the list of states stays readable.
CREATE OR REPLACE FUNCTION public.customers_check() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
  NEW.name := btrim(coalesce(NEW.name, ''));
  NEW.phone := coalesce(NEW.phone, '');
  NEW.email := coalesce(NEW.email, '');
  NEW.address := coalesce(NEW.address, '');
  NEW.state := coalesce(NEW.state, '');
  NEW.gst_number := coalesce(NEW.gst_number, '');
  NEW.is_archived := coalesce(NEW.is_archived, false);
  IF NEW.name = '' THEN
    RAISE EXCEPTION 'Customer name is required' USING ERRCODE = '22023';
  END IF;
  IF NEW.credit_due_days <= 0 THEN
    RAISE EXCEPTION 'Credit due days must be greater than 0' USING ERRCODE = '22023';
  END IF;
  RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION public.suppliers_check() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
  NEW.name := btrim(coalesce(NEW.name, ''));
  NEW.phone := coalesce(NEW.phone, '');
  NEW.email := coalesce(NEW.email, '');
  NEW.address := coalesce(NEW.address, '');
  NEW.state := coalesce(NEW.state, '');
  NEW.gst_number := coalesce(NEW.gst_number, '');
  NEW.notes := coalesce(NEW.notes, '');
  NEW.is_archived := coalesce(NEW.is_archived, false);
  IF NEW.name = '' THEN
    RAISE EXCEPTION 'Supplier name is required' USING ERRCODE = '22023';
  END IF;
  RETURN NEW;
END
$$;

-- A document names a party of its own business only.
CREATE OR REPLACE FUNCTION public.documents_check_customer() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NEW.customer_id IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM public.customers WHERE id = NEW.customer_id AND business_id = NEW.business_id) THEN
    RAISE EXCEPTION 'Customer not found in this business' USING ERRCODE = '23503';
  END IF;
  RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION public.documents_check_supplier() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NEW.supplier_id IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM public.suppliers WHERE id = NEW.supplier_id AND business_id = NEW.business_id) THEN
    RAISE EXCEPTION 'Supplier not found in this business' USING ERRCODE = '23503';
  END IF;
  RETURN NEW;
END
$$;

-- The delete guards. While the whole business is being deleted they step aside: its documents
-- go in the same statement, and the foreign keys are checked at its end.
CREATE OR REPLACE FUNCTION public.customers_keep_used() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
    RETURN OLD;
  END IF;
  IF EXISTS (SELECT 1 FROM public.invoices WHERE customer_id = OLD.id)
     OR EXISTS (SELECT 1 FROM public.quotations WHERE customer_id = OLD.id) THEN
    RAISE EXCEPTION 'This customer cannot be deleted because linked invoice or quotation history exists.'
      USING ERRCODE = '23503';
  END IF;
  RETURN OLD;
END
$$;

CREATE OR REPLACE FUNCTION public.suppliers_keep_used() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
    RETURN OLD;
  END IF;
  IF EXISTS (SELECT 1 FROM public.purchase_bills WHERE supplier_id = OLD.id) THEN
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
  PERFORM public.require_user();
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  IF NOT public.is_business_member(p_business_id) THEN
    RAISE EXCEPTION 'You do not have access to this business' USING ERRCODE = '42501';
  END IF;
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

-- What a customer bought, paid and still owes over all of their invoices in the business.
-- A customer of another business (or none) is refused, so the caller never reads zeros for a
-- party it does not have.
CREATE OR REPLACE FUNCTION public.get_customer_summary(p_customer_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  IF NOT EXISTS (SELECT 1 FROM public.customers WHERE id = p_customer_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Customer not found' USING ERRCODE = 'P0002';
  END IF;
  SELECT jsonb_build_object('total_sales', coalesce(sum(i.grand_total), 0),
                            'total_received', coalesce(sum(i.paid_amount), 0),
                            'total_due', coalesce(sum(i.due_amount), 0))
    INTO summary
    FROM public.invoices i
   WHERE i.business_id = p_business_id AND i.customer_id = p_customer_id;
  RETURN summary;
END
$$;

CREATE OR REPLACE FUNCTION public.supplier_purchase_totals(p_supplier_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  IF NOT EXISTS (SELECT 1 FROM public.suppliers WHERE id = p_supplier_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Supplier not found' USING ERRCODE = 'P0002';
  END IF;
  SELECT jsonb_build_object('total_purchase', coalesce(sum(b.grand_total), 0),
                            'total_paid', coalesce(sum(b.paid_amount), 0),
                            'total_due', coalesce(sum(b.due_amount), 0))
    INTO summary
    FROM public.purchase_bills b
   WHERE b.business_id = p_business_id AND b.supplier_id = p_supplier_id;
  RETURN summary;
END
$$;

REVOKE ALL ON FUNCTION public.customers_check() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.suppliers_check() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.customers_keep_used() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.documents_check_customer() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.documents_check_supplier() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.suppliers_keep_used() FROM PUBLIC, anon, authenticated;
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
  FOR EACH ROW EXECUTE FUNCTION public.customers_check();

CREATE OR REPLACE TRIGGER customers_90_touch BEFORE UPDATE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER suppliers_05_business_row BEFORE INSERT OR UPDATE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER suppliers_10_check BEFORE INSERT OR UPDATE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.suppliers_check();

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
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_customer();

CREATE OR REPLACE TRIGGER quotations_10_customer BEFORE INSERT OR UPDATE OF customer_id, business_id ON public.quotations
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_customer();

CREATE OR REPLACE TRIGGER purchase_bills_10_supplier BEFORE INSERT OR UPDATE OF supplier_id, business_id ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_supplier();

CREATE OR REPLACE TRIGGER customers_20_keep_used BEFORE DELETE ON public.customers
  FOR EACH ROW EXECUTE FUNCTION public.customers_keep_used();

CREATE OR REPLACE TRIGGER suppliers_20_keep_used BEFORE DELETE ON public.suppliers
  FOR EACH ROW EXECUTE FUNCTION public.suppliers_keep_used();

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
