-- Who belongs to a business and what they may do: the access sets every policy reads.

-- Who may reach a business, and what they may change in it. The same three questions the
-- application asks before it offers an action are asked again here, so a client that skips
-- them gets nowhere.
--
-- These run with their owner's rights so that policies on business_memberships can ask about
-- business_memberships without recursing into their own policies.

-- The businesses the caller may reach, as sets. A row policy written as
--   business_id IN (SELECT public.member_business_ids())
-- is evaluated once per statement (a hashed sub-plan), where a function called with the row's
-- business id would run once per row. They answer exactly what is_business_member,
-- is_business_owner and has_business_permission answer for each business.
--
-- They run with their owner's rights so that policies on business_memberships can use them
-- without recursing into their own policies.

-- Two more sets of businesses for row policies and functions (the form of 0070: run once per
-- statement, with their owner's rights, so that policies on business_memberships can use them).
-- The rights they serve are listed in RIGHTS.md beside these files.

-- Who reads the ledger's balances, quotations and purchase bills (RIGHTS.md): the server
-- decides, the application's sections only follow.

-- Who may reach a business, and what they may change in it. The same three questions the
-- application asks before it offers an action are asked again here, so a client that skips
-- them gets nowhere.
--
-- These run with their owner's rights so that policies on business_memberships can ask about
-- business_memberships without recursing into their own policies.

-- The caller owns the business.
CREATE OR REPLACE FUNCTION public.is_business_owner(p_business_id uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN EXISTS (SELECT 1 FROM public.businesses b
                  WHERE b.id = p_business_id AND b.owner_id = auth.uid());
END
$$;

-- The caller holds an active membership (the owner through their owner membership).
CREATE OR REPLACE FUNCTION public.is_business_member(p_business_id uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active');
END
$$;

-- The owner, a member holding "full_control", or a member holding the named key.
-- Asked with "full_control" it answers for the owner and full-control members alone.
CREATE OR REPLACE FUNCTION public.has_business_permission(p_business_id uuid, p_permission text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN public.is_business_owner(p_business_id)
      OR EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active'
                    AND ('full_control' = ANY (m.permissions) OR p_permission = ANY (m.permissions)));
END
$$;

-- The businesses the caller may reach, as sets. A row policy written as
--   business_id IN (SELECT public.member_business_ids())
-- is evaluated once per statement (a hashed sub-plan), where a function called with the row's
-- business id would run once per row. They answer exactly what is_business_member,
-- is_business_owner and has_business_permission answer for each business.
--
-- They run with their owner's rights so that policies on business_memberships can use them
-- without recursing into their own policies.
--
-- These and the questions above are PL/pgSQL, not SQL: a SQL function that runs with its
-- owner's rights is never inlined, and is parsed and planned again by every statement that
-- calls it, where PL/pgSQL keeps its plan for the session. A realtime change judged for each of
-- a thousand members calls member_business_ids() a thousand times; planned once, each call
-- costs a seventh.

-- Businesses where the caller holds an active membership (the owner through their owner membership).
CREATE OR REPLACE FUNCTION public.member_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY SELECT m.business_id FROM public.business_memberships m
                WHERE m.user_id = auth.uid() AND m.status = 'active';
END
$$;

-- Businesses the caller owns.
CREATE OR REPLACE FUNCTION public.owned_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY SELECT b.id FROM public.businesses b WHERE b.owner_id = auth.uid();
END
$$;

-- Businesses where the caller is the owner, holds "full_control", or holds the named key.
-- Asked with "full_control" it answers the owner's and full-control members' businesses alone.
CREATE OR REPLACE FUNCTION public.permitted_business_ids(p_permission text) RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY
    SELECT b.id FROM public.businesses b WHERE b.owner_id = auth.uid()
    UNION
    SELECT m.business_id FROM public.business_memberships m
     WHERE m.user_id = auth.uid() AND m.status = 'active'
       AND ('full_control' = ANY (m.permissions) OR p_permission = ANY (m.permissions));
END
$$;

-- Two more sets of businesses for row policies and functions (the form of 0070: run once per
-- statement, with their owner's rights, so that policies on business_memberships can use them).
-- The rights they serve are listed in RIGHTS.md beside these files.

-- Businesses where the caller may see cost, profit, purchase prices and stock value: the
-- businesses they own, and those where their active membership does not hide sensitive data.
-- A member's flag counts whatever their permissions, "full_control" too, as in the application.
CREATE OR REPLACE FUNCTION public.figure_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY
    SELECT b.id FROM public.businesses b WHERE b.owner_id = auth.uid()
    UNION
    SELECT m.business_id FROM public.business_memberships m
     WHERE m.user_id = auth.uid() AND m.status = 'active' AND NOT m.hide_sensitive_data;
END
$$;

-- Businesses whose purchase bills the caller reads, writes and pays: the billing section's
-- ("create_invoice", and the owner and "full_control"), and only where figures are not hidden,
-- since every line of a bill is a purchase rate.
CREATE OR REPLACE FUNCTION public.purchase_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY
    SELECT public.permitted_business_ids('create_invoice')
    INTERSECT
    SELECT public.figure_business_ids();
END
$$;

-- Whether the caller may not see the figures of this business (true for a stranger as well).
CREATE OR REPLACE FUNCTION public.figures_hidden(p_business_id uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN p_business_id IS NULL OR p_business_id NOT IN (SELECT public.figure_business_ids());
END
$$;

-- Clients never write these tables themselves; the purchase functions do, each after checking
-- "create_invoice". Whatever function writes a bill or a payment to the supplier for a
-- signed-in user, that user must be one who may see the bill: the refusal undoes the whole call.
-- A bill deleted with its business (the business row already gone) is not asked about.
CREATE OR REPLACE FUNCTION public.purchase_writer_check() RETURNS trigger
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

CREATE OR REPLACE FUNCTION public.get_supplier_summary(p_supplier_id bigint, p_business_id uuid DEFAULT NULL)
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

REVOKE ALL ON FUNCTION public.has_business_permission(uuid, text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.is_business_member(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.is_business_owner(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.has_business_permission(uuid, text) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.is_business_member(uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.is_business_owner(uuid) TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.member_business_ids() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.owned_business_ids() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.permitted_business_ids(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.member_business_ids() TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.owned_business_ids() TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.permitted_business_ids(text) TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.figure_business_ids() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.figures_hidden(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.purchase_business_ids() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.figure_business_ids() TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.figures_hidden(uuid) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.purchase_business_ids() TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.purchase_writer_check() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.get_supplier_summary(bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_supplier_summary(bigint, uuid) TO authenticated, service_role;

CREATE OR REPLACE TRIGGER purchase_bills_01_writer BEFORE INSERT OR UPDATE OR DELETE ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.purchase_writer_check();

CREATE OR REPLACE TRIGGER purchase_bill_payments_01_writer BEFORE INSERT OR UPDATE OR DELETE ON public.purchase_bill_payments
  FOR EACH ROW EXECUTE FUNCTION public.purchase_writer_check();

-- Row policies as set tests. A policy that calls is_business_member(business_id) runs that
-- function once for every row a statement looks at; "business_id IN (SELECT ...)" with the
-- sets of 0070 is a sub-plan the planner runs once per statement and probes as a hash. The
-- caller's id is read once too: (SELECT auth.uid()). The access rules are exactly those
-- before: member_business_ids, owned_business_ids and permitted_business_ids answer what
-- is_business_member, is_business_owner and has_business_permission answer.
--
-- Every policy of a later table follows the same form.

-- businesses
DROP POLICY IF EXISTS businesses_read ON public.businesses;
CREATE POLICY businesses_read ON public.businesses FOR SELECT TO authenticated
  USING (owner_id = (SELECT auth.uid()) OR id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS businesses_create ON public.businesses;
CREATE POLICY businesses_create ON public.businesses FOR INSERT TO authenticated
  WITH CHECK (owner_id = (SELECT auth.uid()));

DROP POLICY IF EXISTS businesses_change ON public.businesses;
CREATE POLICY businesses_change ON public.businesses FOR UPDATE TO authenticated
  USING (id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (id IN (SELECT public.permitted_business_ids('mini_commerce')));

-- business_memberships
DROP POLICY IF EXISTS business_memberships_read ON public.business_memberships;
CREATE POLICY business_memberships_read ON public.business_memberships FOR SELECT TO authenticated
  USING (user_id = (SELECT auth.uid())
         OR business_id IN (SELECT public.permitted_business_ids('full_control')));

-- business_profiles
DROP POLICY IF EXISTS business_profiles_read ON public.business_profiles;
CREATE POLICY business_profiles_read ON public.business_profiles FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS business_profiles_create ON public.business_profiles;
CREATE POLICY business_profiles_create ON public.business_profiles FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS business_profiles_change ON public.business_profiles;
CREATE POLICY business_profiles_change ON public.business_profiles FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- tax_rates
DROP POLICY IF EXISTS tax_rates_read ON public.tax_rates;
CREATE POLICY tax_rates_read ON public.tax_rates FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS tax_rates_create ON public.tax_rates;
CREATE POLICY tax_rates_create ON public.tax_rates FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS tax_rates_change ON public.tax_rates;
CREATE POLICY tax_rates_change ON public.tax_rates FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

DROP POLICY IF EXISTS tax_rates_remove ON public.tax_rates;
CREATE POLICY tax_rates_remove ON public.tax_rates FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- Who reads the ledger's balances, quotations and purchase bills (RIGHTS.md): the server
-- decides, the application's sections only follow.

-- The ledger's balances are the Ledger section's, as its entries are: the owner's and
-- "full_control" members'.
DROP POLICY IF EXISTS account_balances_read ON public.account_balances;
CREATE POLICY account_balances_read ON public.account_balances FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));
