-- The REST layer's own helpers, beside the statements it writes.

-- Whether a function is still the one a REST request was planned against (its oid and row
-- version). The REST layer writes both into the statement that calls the function. Declared
-- immutable, this is answered once, when PostgreSQL plans that statement; PostgreSQL plans a
-- prepared statement again whenever a function it calls is replaced or dropped, so every
-- change is seen by the next call while an unchanged function costs its callers nothing.
CREATE OR REPLACE FUNCTION zentu_rest.function_unchanged(p_oid oid, p_version text)
RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = p_oid AND xmin::text = p_version);
END
$$;
REVOKE ALL ON FUNCTION zentu_rest.function_unchanged(oid, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zentu_rest.function_unchanged(oid, text) TO anon, authenticated, service_role;

-- Makes this session's plans for the document functions the way their first calls would, so
-- that the first requests a new REST session serves cost what later ones do. PL/pgSQL compiles a
-- function and plans each of its statements on the session's first call, and plans a statement
-- afresh for each of its first five runs before it keeps one plan: so a throw-away owner, shop
-- and items, and six invoices, every one of them undone before this returns. Only the numbers
-- drawn from sequences stay used. The server runs it on each REST connection it opens.
CREATE OR REPLACE FUNCTION zentu_rest.warm_session()
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  owner uuid := gen_random_uuid();
  business uuid;
  item_ids bigint[] := '{}';
  lines jsonb;
  invoice jsonb;
BEGIN
  BEGIN
    INSERT INTO auth.users (id, email, email_confirmed_at) VALUES (owner, 'warm.' || owner || '@invalid', now());
    PERFORM set_config('request.jwt.claims', jsonb_build_object('sub', owner, 'role', 'authenticated')::text, true);
    PERFORM set_config('role', 'authenticated', true);
    business := (app_api.create_business('{"name":"Warm-up"}'::jsonb) ->> 'business_id')::uuid;
    FOR i IN 1..3 LOOP
      item_ids := item_ids || (public.add_item_with_stock(jsonb_build_object('name', 'Warm-up item ' || i,
                                                                             'purchase_price', 40, 'sell_price', 100,
                                                                             'stock', 100), business) ->> 'item_id')::bigint;
    END LOOP;
    SELECT jsonb_agg(jsonb_build_object('item_id', id, 'item_name_snapshot', 'Warm-up item', 'unit_of_measure_snapshot', 'Piece',
                                        'tax_label_snapshot', 'GST 18%', 'tax_category_snapshot', 'gst',
                                        'tax_total_rate_snapshot', 18, 'cgst_rate_snapshot', 9, 'sgst_rate_snapshot', 9,
                                        'igst_rate_snapshot', 0, 'vat_rate_snapshot', 0, 'pricing_mode_snapshot', 'exclusive',
                                        'sell_price_snapshot', 100, 'quantity', 1, 'line_total', 118))
      INTO lines FROM unnest(item_ids) id;
    -- Cash and credit with part paid, as the counter sends them.
    FOR i IN 1..6 LOOP
      invoice := jsonb_build_object('customer_name', 'Warm-up customer', 'customer_state', 'Karnataka',
                                    'invoice_type', 'gst_invoice', 'subtotal', 300, 'tax_amount', 54, 'grand_total', 354,
                                    'payment_mode', CASE WHEN i % 2 = 0 THEN 'credit' ELSE 'cash' END);
      IF i % 2 = 0 THEN
        invoice := invoice || '{"initial_paid_amount": 100, "initial_payment_mode": "bank"}'::jsonb;
      END IF;
      PERFORM public.create_invoice(invoice, lines, business);
    END LOOP;
    RAISE EXCEPTION 'warm-up undone' USING ERRCODE = 'ZW001';
  EXCEPTION WHEN SQLSTATE 'ZW001' THEN
    NULL;
  END;
END
$$;
REVOKE ALL ON FUNCTION zentu_rest.warm_session() FROM PUBLIC;
