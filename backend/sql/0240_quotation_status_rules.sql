-- Two rules of the quotation functions (0181), kept by the server whatever the client:
-- - a converted quotation is not deleted: its invoice names it as its source, and deleting it
--   would leave the invoice pointing at nothing. Deleting the invoice frees it first.
-- - "sent" follows only a draft: a share or a "Mark Sent" seen on a stale draft must not turn an
--   accepted (or rejected) quotation back into a sent one.
-- Both refusals are conflicts (23505, as the "already converted" refusals), so a client can tell
-- them from faults.

-- As in 0181, refusing a converted quotation. One already gone is still no failure.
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

-- As in 0181, with "sent" only from "draft".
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
  SELECT * INTO stored FROM public.quotations WHERE id = p_quotation_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Quotation not found' USING ERRCODE = 'P0001';
  END IF;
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
