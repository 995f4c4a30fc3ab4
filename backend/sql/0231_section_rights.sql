-- Who reads the ledger's balances, quotations and purchase bills (RIGHTS.md): the server
-- decides, the application's sections only follow.

-- The ledger's balances are the Ledger section's, as its entries are: the owner's and
-- "full_control" members'.
ALTER POLICY account_balances_read ON public.account_balances
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- Quotations and their lines are the Quotations section's ("create_quotation"). The customer
-- page that lists a customer's quotations is the owner's and "full_control" members'.
ALTER POLICY quotations_read ON public.quotations
  USING (business_id IN (SELECT public.permitted_business_ids('create_quotation')));
ALTER POLICY quotation_lines_read ON public.quotation_lines
  USING (business_id IN (SELECT public.permitted_business_ids('create_quotation')));

-- Purchase bills, their lines and the payments to suppliers belong to the billing section,
-- and only to those who see figures. Stock batches name their bill; for anyone else the name
-- reads as none.
ALTER POLICY purchase_bills_read ON public.purchase_bills
  USING (business_id IN (SELECT public.purchase_business_ids()));
ALTER POLICY purchase_bill_lines_read ON public.purchase_bill_lines
  USING (business_id IN (SELECT public.purchase_business_ids()));
ALTER POLICY purchase_bill_payments_read ON public.purchase_bill_payments
  USING (business_id IN (SELECT public.purchase_business_ids()));

-- Clients never write these tables themselves; the purchase functions do, each after checking
-- "create_invoice". Whatever function writes a bill or a payment to the supplier for a
-- signed-in user, that user must be one who may see the bill: the refusal undoes the whole call.
-- A bill deleted with its business (the business row already gone) is not asked about.
CREATE FUNCTION public.purchase_writer_check() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  row_business uuid := CASE WHEN TG_OP = 'DELETE' THEN OLD.business_id ELSE NEW.business_id END;
BEGIN
  IF auth.uid() IS NOT NULL
     AND EXISTS (SELECT 1 FROM public.businesses WHERE id = row_business)
     AND row_business NOT IN (SELECT public.purchase_business_ids()) THEN
    RAISE EXCEPTION 'You do not have permission to manage purchase bills' USING ERRCODE = '42501';
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;
REVOKE ALL ON FUNCTION public.purchase_writer_check() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER purchase_bills_01_writer BEFORE INSERT OR UPDATE OR DELETE ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.purchase_writer_check();
CREATE TRIGGER purchase_bill_payments_01_writer BEFORE INSERT OR UPDATE OR DELETE ON public.purchase_bill_payments
  FOR EACH ROW EXECUTE FUNCTION public.purchase_writer_check();

-- A supplier's purchase figures add up purchase bills: they follow the bills' rule. The
-- directory's own checks (a member, a supplier of the business) come first, as before.
ALTER FUNCTION public.get_supplier_summary(bigint, uuid) RENAME TO supplier_purchase_totals;
REVOKE ALL ON FUNCTION public.supplier_purchase_totals(bigint, uuid) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.get_supplier_summary(p_supplier_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb := public.supplier_purchase_totals(p_supplier_id, p_business_id);
BEGIN
  IF p_business_id NOT IN (SELECT public.purchase_business_ids()) THEN
    RAISE EXCEPTION 'You do not have permission to view purchase bills' USING ERRCODE = '42501';
  END IF;
  RETURN summary;
END
$$;
REVOKE ALL ON FUNCTION public.get_supplier_summary(bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_supplier_summary(bigint, uuid) TO authenticated, service_role;
